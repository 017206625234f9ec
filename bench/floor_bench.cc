// The real door as a process, against a floor written with plain system calls.
//
//   floor_bench [--from MESSAGES] [--max MESSAGES] [--rounds N] [--dir DIRECTORY] [--only GROUPS]
//               [--before BUILD_DIRECTORY] [--batch DIRECTORY]
//   floor_bench board ROOT AREAS MESSAGES MIN_LINES MAX_LINES
//
// The second form only makes a board (with the renaming packer in ROOT/bin)
// and leaves it there, for a profiler or a count of system calls.
// GROUPS is a comma list of "downloads", "areas", "big" and "cold" (default:
// all). --batch names this tree's batch directory (default: batch), whose
// tspack.bat (the real zip) one download piece runs.
// --before names another build's directory (its tessary and tscmd): its door
// runs as further pieces in the same rounds, "[before]" in the table.
// Every door run is the installed `tessary` binary started as its own process
// (a local caller with the screen to /dev/null or on a pseudo-terminal, or a
// remote caller on a pseudo-terminal line), timed from its start to its end,
// with the packer replaced by a rename and the download declined at the
// confirmation, so no archiver or transfer program is in the figures (but for
// one piece of each downloads board, which runs the real tspack.bat and zip). The
// floor lists each area once and opens, reads and closes every message file
// with openat/read/close; the copy floor also writes every byte it read to one
// file (and removes it, as the door removes its work files); for the areas
// group a third floor also makes, writes and at the end removes one NNN.NDX an
// area, which no QWK packet can do without. The pieces of
// one board run interleaved, round after round, and each figure is the median
// of its rounds, so a burst of other work on the machine lands on every piece
// alike. The door's one-second pause on its way out is taken off its time.
// The cold group drops the board's message files from the page cache
// (posix_fadvise DONTNEED) before every run, floors' and door's alike, and
// has one more copy floor, which keeps 128 files open and advised
// (POSIX_FADV_WILLNEED) ahead of its reading, in one thread as the door does.
// The downloads and big groups have one more floor, which writes what a QWK
// packet must at the least (MESSAGES.DAT's records, an index file an area,
// HEADERS.DAT's lines; see FloorQwk), so the QWK download is also measured
// against the bytes it has to write.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "spool_generator.h"
#include "thousands.h"

namespace fs = std::filesystem;

namespace {

// How many files the read-ahead floor holds open and advised ahead of its
// reading: as many as the door under the usual limit of 1,024 open files.
constexpr std::size_t kFloorAhead = 128;

using Clock = std::chrono::steady_clock;
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- The floor: plain system calls, nothing of the door. ----

struct Dirent64 {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[1];
};

// With index_files, the copy floor also makes one small file an area beside
// its copy (NNN.NDX, five bytes a message, one write), and removes them all at
// the end: what a QWK packet cannot do without, one index file per area.
// Reads and closes fd (and copies what it read to out, when out is open);
// false on a failed write.
bool ReadWhole(int fd, int out, long long& bytes) {
  static char buffer[1 << 16];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    bytes += n;
    if (out >= 0 && write(out, buffer, static_cast<size_t>(n)) != n) return false;
  }
  close(fd);
  return true;
}

// The read-ahead floor's area: its names listed first, then each file read
// while the next `ahead` are open and advised (POSIX_FADV_WILLNEED), in one
// thread, as the door reads ahead.
bool FloorAhead(int dir, std::size_t ahead, int out, long& files, long long& bytes) {
  static char entries[1 << 16];
  std::vector<std::string> names;
  for (long got; (got = syscall(SYS_getdents64, dir, entries, sizeof entries)) > 0;) {
    for (long at = 0; at < got;) {
      auto* e = reinterpret_cast<Dirent64*>(entries + at);
      at += e->d_reclen;
      if (e->d_name[0] != '.' && e->d_type == DT_REG) names.emplace_back(e->d_name);
    }
  }
  std::vector<int> ring(ahead, -1);  // the descriptors of names[first, next)
  std::size_t next = 0;
  for (std::size_t first = 0; first < names.size(); ++first) {
    for (; next < names.size() && next - first < ahead; ++next) {
      int fd = openat(dir, names[next].c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
      ring[next % ahead] = fd;
    }
    int fd = ring[first % ahead];
    if (fd < 0) continue;
    ++files;
    if (!ReadWhole(fd, out, bytes)) return false;
  }
  return true;
}

// Removes a directory of the floor's own files (held open as dir) and closes dir.
void RemoveFloorDirectory(int dir, const std::string& path) {
  static char entries[1 << 16];
  for (long got; (got = syscall(SYS_getdents64, dir, entries, sizeof entries)) > 0;) {
    for (long at = 0; at < got;) {
      auto* e = reinterpret_cast<Dirent64*>(entries + at);
      at += e->d_reclen;
      if (e->d_name[0] != '.') unlinkat(dir, e->d_name, 0);
    }
  }
  close(dir);
  rmdir(path.c_str());
}

int Floor(const std::string& root, int areas, const std::string& copy_to, bool index_files, std::size_t ahead = 0) {
  static char buffer[1 << 16];
  static char entries[1 << 16];
  int out = copy_to.empty() ? -1 : open(copy_to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  std::string index_dir = copy_to + ".ndx";
  int index_at = -1;
  if (index_files) {
    if (mkdir(index_dir.c_str(), 0777) != 0) return 1;
    index_at = open(index_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (index_at < 0) return 1;
  }
  static char index_records[1 << 16];
  long long bytes = 0;
  long files = 0;
  for (int a = 1; a <= areas; ++a) {
    const long files_before = files;
    int dir = open(AreaDirectory(root, a).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 1;
    if (ahead > 0 && !FloorAhead(dir, ahead, out, files, bytes)) return 1;
    for (long got; ahead == 0 && (got = syscall(SYS_getdents64, dir, entries, sizeof entries)) > 0;) {
      for (long at = 0; at < got;) {
        auto* e = reinterpret_cast<Dirent64*>(entries + at);
        at += e->d_reclen;
        if (e->d_name[0] == '.' || e->d_type != DT_REG) continue;
        int fd = openat(dir, e->d_name, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ++files;
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
          bytes += n;
          if (out >= 0 && write(out, buffer, static_cast<size_t>(n)) != n) return 1;
        }
        close(fd);
      }
    }
    close(dir);
    if (index_at >= 0 && files > files_before) {
      char name[16];
      std::snprintf(name, sizeof name, "%03d.NDX", a);
      int fd = openat(index_at, name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
      size_t size = std::min(sizeof index_records, static_cast<size_t>(files - files_before) * 5);
      if (fd < 0 || write(fd, index_records, size) != static_cast<ssize_t>(size)) return 1;
      close(fd);
    }
  }
  // The door's run ends by removing its work files; the copy floor removes its copy.
  if (out >= 0) {
    close(out);
    unlink(copy_to.c_str());
  }
  if (index_at >= 0) RemoveFloorDirectory(index_at, index_dir);
  std::fprintf(stderr, "[floor_bench] floor: %ld files, %lld bytes\n", files, bytes);
  return files > 0 ? 0 : 1;
}

// The floor that writes a QWK packet's bytes, at the least: MESSAGES.DAT (a
// first record, then for each message a 128-byte header record and the
// file's bytes padded with blanks to a multiple of 128), one NNN.NDX an area
// (a 5-byte record a message, one write an area) and HEADERS.DAT. Each file
// is read straight into MESSAGES.DAT's gathering buffer (a header slot
// ahead of it, no copy between buffers), and the buffers go out in whole
// pages, the tail kept for the next write. HEADERS.DAT's sections are
// approximated by what they are made of: a "[offset]" line, the message's own
// From:, Subject:, Message-ID:, References: and Sender: lines as they stand
// and a closing line, about the size of the door's (which unfolds and trims
// the same lines). The header record holds blanks and the message's number
// of records; no byte is translated (the door's line ends to E3h keep the
// length), nothing is parsed for the header's fields. All three files are
// made in a directory of their own and removed at the end, as the door's
// work files are.
constexpr std::size_t kQwkRecord = 128;
constexpr std::size_t kQwkGather = 256 * 1024;  // the door's packet buffer
constexpr std::size_t kPage = 4096;
constexpr std::size_t kQwkCountAt = 116;  // the header's count of records

struct GatheredFile {
  int fd = -1;
  std::vector<char> bytes = std::vector<char>(kQwkGather + (1 << 16) + 2 * kQwkRecord);
  std::size_t held = 0;
  // Writes the whole pages held once past the gathering size (all of it at the end).
  bool Flush(bool all) {
    if (!all && held < kQwkGather) return true;
    std::size_t out = all ? held : held / kPage * kPage;
    if (out > 0 && write(fd, bytes.data(), out) != static_cast<ssize_t>(out)) return false;
    std::memmove(bytes.data(), bytes.data() + out, held - out);
    held -= out;
    return true;
  }
  void Put(const char* from, std::size_t n) {
    std::memcpy(bytes.data() + held, from, n);
    held += n;
  }
};

// The lines of the head (up to its first empty line) that HEADERS.DAT carries.
void PutHeadersSection(GatheredFile& headers, const char* text, std::size_t size, long long offset) {
  static constexpr std::string_view kNames[] = {"From:", "Subject:", "Message-ID:", "References:", "Sender:"};
  char section[32];
  headers.Put(section, static_cast<std::size_t>(std::snprintf(section, sizeof section, "[%llx]\n", offset)));
  for (std::size_t at = 0; at < size;) {
    const char* end = static_cast<const char*>(std::memchr(text + at, '\n', size - at));
    std::size_t length = (end == nullptr ? size : static_cast<std::size_t>(end - text) + 1) - at;
    if (length <= 1) break;
    std::string_view line(text + at, length);
    for (std::string_view name : kNames) {
      if (line.starts_with(name) && length < 1024) headers.Put(line.data(), length);
    }
    at += length;
  }
  static constexpr std::string_view kClose = "Utf8 = false\n\n";
  headers.Put(kClose.data(), kClose.size());
}

int FloorQwk(const std::string& root, int areas, const std::string& out_dir) {
  static char entries[1 << 16];
  if (mkdir(out_dir.c_str(), 0777) != 0) return 1;
  int at = open(out_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  GatheredFile packet, headers;
  packet.fd = openat(at, "MESSAGES.DAT", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  headers.fd = openat(at, "HEADERS.DAT", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (at < 0 || packet.fd < 0 || headers.fd < 0) return 1;
  std::memset(packet.bytes.data(), ' ', kQwkRecord);  // the packet's first record
  packet.held = kQwkRecord;
  long long records = 1, bytes = 0;
  long files = 0;
  std::vector<char> index;
  for (int a = 1; a <= areas; ++a) {
    int dir = open(AreaDirectory(root, a).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 1;
    index.clear();
    for (long got; (got = syscall(SYS_getdents64, dir, entries, sizeof entries)) > 0;) {
      for (long next = 0; next < got;) {
        auto* e = reinterpret_cast<Dirent64*>(entries + next);
        next += e->d_reclen;
        if (e->d_name[0] == '.' || e->d_type != DT_REG) continue;
        int fd = openat(dir, e->d_name, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ++files;
        const long long header_record = ++records;
        std::size_t header = packet.held, text = header + kQwkRecord, size = 0;
        bool spilled = false;  // the header went out before the file's end
        std::memset(packet.bytes.data() + header, ' ', kQwkRecord);
        packet.held = text;
        for (ssize_t n; (n = read(fd, packet.bytes.data() + packet.held, 1 << 16)) > 0;) {
          if (size == 0) PutHeadersSection(headers, packet.bytes.data() + text, static_cast<std::size_t>(n),
                                           (header_record - 1) * static_cast<long long>(kQwkRecord));
          size += static_cast<std::size_t>(n);
          packet.held += static_cast<std::size_t>(n);
          // A big file goes out as it comes, behind its header.
          if (packet.held >= kQwkGather) {
            if (!packet.Flush(false)) return 1;
            spilled = true;
          }
        }
        close(fd);
        bytes += static_cast<long long>(size);
        const std::size_t pad = (kQwkRecord - size % kQwkRecord) % kQwkRecord;
        std::memset(packet.bytes.data() + packet.held, ' ', pad);
        packet.held += pad;
        const long long blocks = 1 + static_cast<long long>((size + pad) / kQwkRecord);
        records += blocks - 1;
        // The record count, in the header held or (a big file's) in the one written.
        char count[8];
        std::size_t count_size = std::min<std::size_t>(6, static_cast<std::size_t>(std::snprintf(count, sizeof count, "%lld", blocks)));
        if (spilled) {
          const off_t count_at = static_cast<off_t>((header_record - 1) * kQwkRecord + kQwkCountAt);
          if (pwrite(packet.fd, count, count_size, count_at) != static_cast<ssize_t>(count_size)) return 1;
        } else {
          std::memcpy(packet.bytes.data() + header + kQwkCountAt, count, count_size);
        }
        const char record[5] = {static_cast<char>(header_record), static_cast<char>(header_record >> 8),
                                static_cast<char>(header_record >> 16), static_cast<char>(header_record >> 24),
                                static_cast<char>(a)};
        index.insert(index.end(), record, record + 5);
        if (!packet.Flush(false) || !headers.Flush(false)) return 1;
      }
    }
    close(dir);
    if (!index.empty()) {
      char name[16];
      std::snprintf(name, sizeof name, "%03d.NDX", a);
      int fd = openat(at, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd < 0 || write(fd, index.data(), index.size()) != static_cast<ssize_t>(index.size())) return 1;
      close(fd);
    }
  }
  if (!packet.Flush(true) || !headers.Flush(true)) return 1;
  close(packet.fd);
  close(headers.fd);
  RemoveFloorDirectory(at, out_dir);  // as the door's run ends by removing its work files
  std::fprintf(stderr, "[floor_bench] floor+qwk: %ld files, %lld bytes, %lld records\n", files, bytes, records);
  return files > 0 ? 0 : 1;
}

// ---- Door runs. ----

enum class Screen { kNull, kPty, kRemote };

struct Run {
  bool ok = false;
  double seconds = 0;
  double cpu = 0;  // user + system of the whole process
  long peak_kb = 0;
};

// On its way back to the board the door waits one second on the clock (the
// line settles before the board takes it back); that pause is the same for
// every run and is taken off the door's wall time.
constexpr double kReturnPause = 1.0;

void Finish(Run& run, Clock::time_point start, const rusage& usage, int status) {
  run.seconds = SecondsSince(start);
  run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.peak_kb = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Self() { return fs::read_symlink("/proc/self/exe").string(); }
std::string BinaryDir() { return fs::path(Self()).parent_path().string(); }

// A packer that renames: the packet's one big file becomes the "archive", the
// rest is removed, so the door finds its input gone as after a real packer.
// The batch file hands over to this program at once (floor_bench pack), so
// the stand-in costs the interpreter's hop and one program, nothing more.
void WriteStubPacker(const std::string& dir) {
  fs::create_directories(dir);
  std::string path = dir + "/tspack.bat";
  WriteTextFile(path, "#!/bin/sh\nexec '" + Self() + "' pack \"$@\"\n");
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// The stand-in packer's work: ARCHIVE and SOURCE/*.* as the door passes them.
// MESSAGES.DAT, else the first .TXT file by name, is renamed to ARCHIVE and its
// size written to packed.size beside SOURCE; every other file of SOURCE goes.
int Pack(const std::string& archive, const std::string& pattern) {
  std::string source = pattern.substr(0, pattern.find_last_of('/'));
  std::vector<std::string> names;
  int dir = open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 1;
  static char entries[1 << 16];
  for (long got; (got = syscall(SYS_getdents64, dir, entries, sizeof entries)) > 0;) {
    for (long at = 0; at < got;) {
      auto* e = reinterpret_cast<Dirent64*>(entries + at);
      at += e->d_reclen;
      if (e->d_type == DT_REG) names.emplace_back(e->d_name);
    }
  }
  std::sort(names.begin(), names.end());
  auto big = std::find(names.begin(), names.end(), "MESSAGES.DAT");
  if (big == names.end()) {
    big = std::find_if(names.begin(), names.end(),
                       [](const std::string& n) { return n.size() > 4 && n.compare(n.size() - 4, 4, ".TXT") == 0; });
  }
  int result = 0;
  if (big != names.end()) {
    struct stat st {};
    if (fstatat(dir, big->c_str(), &st, 0) != 0 || renameat(dir, big->c_str(), AT_FDCWD, archive.c_str()) != 0) {
      result = 1;
    } else {
      WriteTextFile(source.substr(0, source.find_last_of('/')) + "/packed.size", std::to_string(st.st_size) + "\n");
    }
    names.erase(big);
  }
  for (const std::string& name : names) unlinkat(dir, name.c_str(), 0);
  close(dir);
  return result;
}

// The board's files leave the page cache (written out long since: the board
// was synced when it was made), so that the next run reads them from the disk.
void DropFromCache(const std::string& board) {
  for (const auto& entry : fs::recursive_directory_iterator(board + "/news")) {
    if (!entry.is_regular_file()) continue;
    int fd = open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
  }
}

// Reads the pty master until the door has gone, answering the prompts: the
// menu choice, then N at the download confirmation (after which the door
// goes back to the board). The benchmark's own
// copy of the slave is held until the door has written on the line, so the
// master does not read the end of the line before the door has opened it.
bool Converse(int master, int& slave, char choice) {
  std::string tail;
  int step = 0;  // 0: wants the menu choice, 1: wants the confirmation, 2: answered
  char buffer[1 << 16];
  auto deadline = Clock::now() + std::chrono::minutes(30);
  while (Clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 1000) < 0) return false;
    if (p.revents == 0) continue;
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return step == 2;  // EIO once the door has closed its end
    if (slave >= 0) {
      close(slave);
      slave = -1;
    }
    tail.append(buffer, static_cast<size_t>(n));
    if (tail.size() > 4096) tail.erase(0, tail.size() - 256);
    auto answer = [&](const char* prompt, char key) {
      size_t at = tail.find(prompt);
      if (at == std::string::npos) return false;
      tail.erase(0, at + std::strlen(prompt));
      return write(master, &key, 1) == 1;
    };
    if (step == 0 && answer("[D,t,r,u,k,q,h] -> ", choice)) step = 1;
    if (step == 1 && answer("[y,n,H] -> ", 'n')) step = 2;
  }
  return false;
}

// bin is the board's directory of batch files the door runs (its packer).
Run RunDoor(const std::string& board, const std::string& door, char choice, Screen screen, const std::string& bin) {
  Run run;
  int master = -1, slave = -1;
  std::string slave_path;
  if (screen != Screen::kNull) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) || unlockpt(master)) return run;
    slave_path = ptsname(master);
    slave = open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
  }
  int keys[2] = {-1, -1};
  if (screen == Screen::kNull && pipe2(keys, O_CLOEXEC) != 0) return run;
  Clock::time_point start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    if (screen == Screen::kPty) {
      setsid();
      dup2(slave, 0);
      dup2(slave, 1);
    } else {
      dup2(screen == Screen::kNull ? keys[0] : null, 0);
      dup2(null, 1);
    }
    dup2(null, 2);
    if (screen == Screen::kRemote) setenv("FOSSIL", ("COM1=" + slave_path).c_str(), 1);
    setenv("TESSARY", (board + "/tessary.cfg").c_str(), 1);
    setenv("WAFFLE", (board + "/system/static").c_str(), 1);
    setenv("PATH", (board + "/" + bin + ":/usr/bin:/bin").c_str(), 1);
    unsetenv("COMSPEC");
    if (chdir(board.c_str()) != 0) _exit(126);
    const char* port = screen == Screen::kRemote ? "/P1" : "/P0";
    // Time enough for any board: the message budget follows the minutes left.
    execl(door.c_str(), "tessary", "/UJOE", "/B32767", "/T30000", port, "Joe", "Bench", static_cast<char*>(nullptr));
    _exit(127);
  }
  bool talked = true;
  if (screen == Screen::kNull) {
    close(keys[0]);
    char script[] = {choice, 'n'};
    talked = write(keys[1], script, sizeof script) == sizeof script;
    close(keys[1]);
  } else {
    if (screen == Screen::kPty) {
      close(slave);
      slave = -1;
    }
    talked = Converse(master, slave, choice);
    if (slave >= 0) close(slave);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Finish(run, start, usage, status);
  run.seconds -= kReturnPause;
  run.ok = run.ok && talked;
  if (!run.ok) {
    std::fprintf(stderr, "[floor_bench] door run failed: %s, status %d\n", talked ? "ended badly" : "no conversation",
                 status);
  }
  if (master >= 0) close(master);
  return run;
}

// kind is the floor's command: "floor", "floor+index", "floor+ahead" or "floor+qwk".
Run RunFloor(const std::string& board, int areas, bool copy, const char* kind = "floor") {
  Run run;
  Clock::time_point start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    std::string self = Self(), area_text = std::to_string(areas), out = copy ? board + "/tmp/floor.out" : "";
    execl(self.c_str(), "floor_bench", kind, board.c_str(), area_text.c_str(), out.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Finish(run, start, usage, status);
  return run;
}

// ---- The pieces of one board, interleaved. ----

struct Piece {
  std::string name;
  char choice = 0;  // 0 for a floor
  Screen screen = Screen::kNull;
  bool copy = false;
  bool index_files = false;  // a copy floor that makes an index file an area
  bool read_ahead = false;  // a copy floor that reads kFloorAhead files ahead, as the door does
  bool qwk_bytes = false;  // the floor that writes the QWK packet's bytes (FloorQwk)
  std::string door;  // the door binary
  std::string bin = "bin";  // the board's directory of batch files: the stand-in packer
  bool cold = false;  // the board's files are dropped from the page cache before each run
  std::vector<double> times, cpus;
  long peak_kb = 0;
  bool failed = false;
  std::string packed;  // bytes of the packet's big file, as the packer found it

  static double MedianOf(std::vector<double> t) {
    if (t.empty()) return 0;
    std::sort(t.begin(), t.end());
    size_t m = t.size() / 2;
    return t.size() % 2 ? t[m] : (t[m - 1] + t[m]) / 2;
  }
  double Median() const { return MedianOf(times); }
  double Cpu() const { return MedianOf(cpus); }
};

void Progress(const std::string& text) { std::fprintf(stderr, "[floor_bench] %s\n", text.c_str()); }

void Measure(const std::string& board, int areas, int rounds, std::vector<Piece>& pieces) {
  std::string join = board + "/user/JOE/JOIN";
  std::string join_text;
  {
    std::FILE* f = std::fopen(join.c_str(), "rb");
    char b[4096];
    for (size_t n; f != nullptr && (n = std::fread(b, 1, sizeof b, f)) > 0;) join_text.append(b, n);
    if (f != nullptr) std::fclose(f);
  }
  RunFloor(board, areas, false);  // warms the cache (for the warm pieces)
  for (int round = 0; round < rounds; ++round) {
    // Each round starts at another piece, so no piece always follows the same one.
    for (size_t k = 0; k < pieces.size(); ++k) {
      Piece& piece = pieces[(k + static_cast<size_t>(round)) % pieces.size()];
      Run run;
      if (piece.cold) DropFromCache(board);
      if (piece.choice == 0) {
        run = RunFloor(board, areas, piece.copy,
                       piece.index_files  ? "floor+index"
                       : piece.read_ahead ? "floor+ahead"
                       : piece.qwk_bytes  ? "floor+qwk"
                                          : "floor");
      } else {
        WriteTextFile(join, join_text);  // a declined download moves nothing, but be sure
        run = RunDoor(board, piece.door, piece.choice, piece.screen, piece.bin);
      }
      if (!run.ok) piece.failed = true;
      if (piece.choice != 0) {
        std::FILE* f = std::fopen((board + "/tmp/packed.size").c_str(), "r");
        char size[32] = "";
        if (f != nullptr && std::fgets(size, sizeof size, f) != nullptr) piece.packed = std::strtok(size, "\n");
        if (f != nullptr) std::fclose(f);
        std::remove((board + "/tmp/packed.size").c_str());
      }
      piece.times.push_back(run.seconds);
      piece.cpus.push_back(run.cpu);
      piece.peak_kb = std::max(piece.peak_kb, run.peak_kb);
    }
  }
}

void Heading() {
  std::printf("%-46s %-22s %9s %7s %7s %7s %7s %8s %7s %9s  %s\n", "Piece", "Board", "Median s", "Min s", "Max s",
              "/read", "/copy", "CPU s", "/copy", "Peak KiB", "Notes");
  std::printf("%s\n", std::string(142, '-').c_str());
}

// The ratio of two pieces in each round (they ran in the same round, one soon
// after the other): median, least and most over the rounds.
void RoundRatios(const std::string& label, const Piece& piece, const Piece& floor) {
  std::vector<double> ratios;
  for (size_t r = 0; r < piece.times.size() && r < floor.times.size(); ++r) {
    if (floor.times[r] > 0) ratios.push_back(piece.times[r] / floor.times[r]);
  }
  if (ratios.empty()) return;
  auto [least, most] = std::minmax_element(ratios.begin(), ratios.end());
  std::printf("  %-67s %7.2f  (each round: min %.2f, max %.2f, %zu rounds)\n", label.c_str(), Piece::MedianOf(ratios),
              *least, *most, ratios.size());
}

void Rows(const std::string& board_text, const std::vector<Piece>& pieces) {
  double read = pieces[0].Median(), copy = pieces[1].Median(), copy_cpu = pieces[1].Cpu();
  for (const Piece& p : pieces) {
    double m = p.Median(), cpu = p.Cpu();
    auto [least, most] = std::minmax_element(p.times.begin(), p.times.end());
    std::printf("%-46s %-22s %9.3f %7.3f %7.3f %7.2f %7.2f %8.3f %7.2f %9ld  %s%s\n", p.name.c_str(),
                board_text.c_str(), m, p.times.empty() ? 0 : *least, p.times.empty() ? 0 : *most, m / read, m / copy,
                cpu, cpu / copy_cpu, p.peak_kb, p.failed ? "FAILED " : "",
                p.packed.empty() ? "" : (p.packed + " bytes packed").c_str());
  }
  std::fflush(stdout);
}

// The floor that writes what a QWK packet must (FloorQwk).
Piece QwkBytesFloor() {
  Piece p;
  p.name = "floor: copy, writing the QWK packet's bytes";
  p.copy = p.qwk_bytes = true;
  return p;
}

std::vector<Piece> FloorPieces() {
  std::vector<Piece> pieces(2);
  pieces[0].name = "floor: list, open, read, close";
  pieces[1].name = "floor: the same, writing one copy";
  pieces[1].copy = true;
  return pieces;
}

// A door piece, of this build's door or (with before set) of the build given by --before.
Piece DoorPiece(const std::string& name, char choice, Screen screen, const std::string& before = "") {
  Piece p;
  p.name = before.empty() ? name : name + " [before]";
  p.door = (before.empty() ? BinaryDir() : before) + "/tessary";
  p.choice = choice;
  p.screen = screen;
  return p;
}

// The directory of this tree's batch files (the real packer), set from --batch.
std::string& BatchDirectory() {
  static std::string dir;
  return dir;
}

std::string MakeBoard(const std::string& root, BoardLayout layout) {
  fs::remove_all(root);
  layout.root = root;
  Progress("generating " + root);
  GenerateBoard(layout);
  WriteStubPacker(root + "/bin");
  // The real packer (zip) for the whole download's piece, in a directory of its own.
  fs::create_directories(root + "/zipbin");
  if (fs::exists(BatchDirectory() + "/tspack.bat")) {
    fs::copy_file(BatchDirectory() + "/tspack.bat", root + "/zipbin/tspack.bat");
  }
  sync();
  return root;
}

struct Options {
  long min_messages = 0;  // boards of the downloads group smaller than this are not run
  long max_messages = 1000000;
  int rounds = 5;
  std::string dir;
  std::string only = "downloads,areas,big,cold";
  std::string before;  // another build's directory, run beside this one
  std::string batch = "batch";  // this tree's batch files
};

// The pieces of another build, for boards up to this size (its remote
// caller was many times slower).
constexpr long kBeforeUpTo = 100000;

void Downloads(const Options& o) {
  for (long messages : {10000L, 50000L, 100000L, 1000000L}) {
    if (messages > o.max_messages) break;
    if (messages < o.min_messages) continue;
    std::string board =
        MakeBoard(o.dir + "/board", {"", 100, static_cast<int>(messages), 3, 8, static_cast<uint32_t>(messages)});
    std::vector<Piece> pieces = FloorPieces();
    pieces.push_back(DoorPiece("QWK download, screen /dev/null", 'd', Screen::kNull));
    pieces.push_back(DoorPiece("QWK download, screen on a pty", 'd', Screen::kPty));
    pieces.push_back(DoorPiece("QWK download, remote caller on a pty", 'd', Screen::kRemote));
    pieces.push_back(DoorPiece("text download, screen /dev/null", 't', Screen::kNull));
    pieces.push_back(DoorPiece("rnews download, screen /dev/null", 'r', Screen::kNull));
    pieces.push_back(DoorPiece("QWK download and the real zip, /dev/null", 'd', Screen::kNull));
    pieces.back().bin = "zipbin";
    if (!o.before.empty() && messages <= kBeforeUpTo) {
      pieces.push_back(DoorPiece("QWK download, screen /dev/null", 'd', Screen::kNull, o.before));
      pieces.push_back(DoorPiece("QWK download, screen on a pty", 'd', Screen::kPty, o.before));
      pieces.push_back(DoorPiece("QWK download, remote caller on a pty", 'd', Screen::kRemote, o.before));
      pieces.push_back(DoorPiece("text download, screen /dev/null", 't', Screen::kNull, o.before));
    }
    const std::size_t qwk_floor = pieces.size();
    pieces.push_back(QwkBytesFloor());
    int rounds = messages >= 1000000 ? std::min(o.rounds, 3) : o.rounds;
    Measure(board, 100, rounds, pieces);
    Rows(Thousands(messages) + " msgs/100 areas", pieces);
    RoundRatios("QWK download, screen /dev/null / copy floor", pieces[2], pieces[1]);
    RoundRatios("QWK download, screen on a pty / copy floor", pieces[3], pieces[1]);
    if (qwk_floor > 8) {  // the "[before]" pieces ran
      RoundRatios("QWK download, screen /dev/null [before] / copy floor", pieces[8], pieces[1]);
      RoundRatios("QWK download, screen on a pty [before] / copy floor", pieces[9], pieces[1]);
    }
    RoundRatios("remote / local (screen /dev/null)", pieces[4], pieces[2]);
    RoundRatios("remote / local (screen on a pty)", pieces[4], pieces[3]);
    RoundRatios("QWK download and the real zip / the same with the stand-in", pieces[7], pieces[2]);
    RoundRatios("QWK download, screen /dev/null / floor writing the packet's bytes", pieces[2], pieces[qwk_floor]);
    RoundRatios("QWK download, screen on a pty / floor writing the packet's bytes", pieces[3], pieces[qwk_floor]);
    RoundRatios("floor writing the packet's bytes / copy floor", pieces[qwk_floor], pieces[1]);
    fs::remove_all(board);
  }
}

// The board's message files out of the page cache before every run, the
// floors' and the door's alike: what a download costs when the spool was not
// read lately.
void Cold(const Options& o) {
  long messages = std::min(o.max_messages, 100000L);
  std::string board =
      MakeBoard(o.dir + "/board", {"", 100, static_cast<int>(messages), 3, 8, static_cast<uint32_t>(messages)});
  std::vector<Piece> pieces = FloorPieces();
  pieces.push_back(DoorPiece("QWK download, screen /dev/null", 'd', Screen::kNull));
  pieces.push_back(DoorPiece("text download, screen /dev/null", 't', Screen::kNull));
  if (!o.before.empty()) pieces.push_back(DoorPiece("QWK download, screen /dev/null", 'd', Screen::kNull, o.before));
  pieces.push_back(Piece{});
  pieces.back().name = "floor: copy, " + std::to_string(kFloorAhead) + " files advised ahead";
  pieces.back().copy = pieces.back().read_ahead = true;
  for (Piece& piece : pieces) {
    piece.name += ", cold";
    piece.cold = true;
  }
  Measure(board, 100, o.rounds, pieces);
  Rows(Thousands(messages) + " msgs/100 areas", pieces);
  RoundRatios("cold QWK download / cold read floor", pieces[2], pieces[0]);
  RoundRatios("cold QWK download / cold copy floor", pieces[2], pieces[1]);
  RoundRatios("cold text download / cold copy floor", pieces[3], pieces[1]);
  const Piece& ahead = pieces.back();
  RoundRatios("cold QWK download / cold floor reading ahead", pieces[2], ahead);
  RoundRatios("cold floor reading ahead / cold copy floor", ahead, pieces[1]);
  if (pieces.size() > 5) {
    RoundRatios("cold QWK download [before] / cold read floor", pieces[4], pieces[0]);
    RoundRatios("cold QWK download [before] / cold copy floor", pieces[4], pieces[1]);
  }
  fs::remove_all(board);
}

void ManyAreas(const Options& o) {
  double first = 0;
  for (int areas : {1000, 4000, 10000}) {
    std::string board = MakeBoard(o.dir + "/areas", {"", areas, areas, 3, 8, static_cast<uint32_t>(areas)});
    std::vector<Piece> pieces = FloorPieces();
    pieces.push_back(DoorPiece("QWK download, screen /dev/null", 'd', Screen::kNull));
    pieces.push_back(Piece{});
    pieces.back().name = "floor: copy, and one index file an area";
    pieces.back().copy = pieces.back().index_files = true;
    if (!o.before.empty()) pieces.push_back(DoorPiece("QWK download, screen /dev/null", 'd', Screen::kNull, o.before));
    Measure(board, areas, o.rounds, pieces);
    Rows(Thousands(areas) + " one-message areas", pieces);
    double door = pieces[2].Median();
    if (first == 0) first = door;
    std::printf("  %-67s %7.2f\n", "against 1,000 areas (medians)", door / first);
    RoundRatios("against the floor with index files", pieces[2], pieces[3]);
    if (pieces.size() > 4) RoundRatios("[before] against the floor with index files", pieces[4], pieces[3]);
    fs::remove_all(board);
  }
}

void BigMessages(const Options& o) {
  for (int kib : {64, 256, 1024}) {
    // About 128 MiB of messages of the size, text lines of 20 to 74 characters.
    int lines = kib * 1024 / 48;
    int messages = 128 * 1024 / kib;
    std::string board = MakeBoard(o.dir + "/big", {"", 4, messages, lines, lines, static_cast<uint32_t>(kib)});
    std::vector<Piece> pieces = FloorPieces();
    pieces.push_back(DoorPiece("QWK download, screen /dev/null", 'd', Screen::kNull));
    pieces.push_back(DoorPiece("text download, screen /dev/null", 't', Screen::kNull));
    if (!o.before.empty()) {
      pieces.push_back(DoorPiece("QWK download, screen /dev/null", 'd', Screen::kNull, o.before));
      pieces.push_back(DoorPiece("text download, screen /dev/null", 't', Screen::kNull, o.before));
    }
    const std::size_t qwk_floor = pieces.size();
    pieces.push_back(QwkBytesFloor());
    Measure(board, 4, o.rounds, pieces);
    Rows(std::to_string(messages) + " of " + std::to_string(kib) + " KiB", pieces);
    RoundRatios("QWK download / copy floor", pieces[2], pieces[1]);
    RoundRatios("text download / copy floor", pieces[3], pieces[1]);
    if (qwk_floor > 4) {  // the "[before]" pieces ran
      RoundRatios("QWK download [before] / copy floor", pieces[4], pieces[1]);
      RoundRatios("text download [before] / copy floor", pieces[5], pieces[1]);
    }
    RoundRatios("QWK download / floor writing the packet's bytes", pieces[2], pieces[qwk_floor]);
    RoundRatios("floor writing the packet's bytes / copy floor", pieces[qwk_floor], pieces[1]);
    fs::remove_all(board);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "pack") == 0) return Pack(argv[2], argv[3]);
  if (argc == 5 && std::strcmp(argv[1], "floor") == 0) return Floor(argv[2], std::atoi(argv[3]), argv[4], false);
  if (argc == 5 && std::strcmp(argv[1], "floor+index") == 0) return Floor(argv[2], std::atoi(argv[3]), argv[4], true);
  if (argc == 5 && std::strcmp(argv[1], "floor+qwk") == 0) {
    return FloorQwk(argv[2], std::atoi(argv[3]), std::string(argv[4]) + ".qwk");
  }
  if (argc == 5 && std::strcmp(argv[1], "floor+ahead") == 0) {
    return Floor(argv[2], std::atoi(argv[3]), argv[4], false, kFloorAhead);
  }
  if (argc == 7 && std::strcmp(argv[1], "board") == 0) {
    // A board left in place for a closer look (a profiler, a system call count).
    int lines_min = std::atoi(argv[5]), lines_max = std::atoi(argv[6]);
    BatchDirectory() = fs::absolute("batch").string();
    MakeBoard(argv[2], {"", std::atoi(argv[3]), std::atoi(argv[4]), lines_min, lines_max, 1});
    return 0;
  }
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--max") o.max_messages = std::atol(argv[i + 1]);
    else if (flag == "--from") o.min_messages = std::atol(argv[i + 1]);
    else if (flag == "--rounds") o.rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--dir") o.dir = argv[i + 1];
    else if (flag == "--only") o.only = argv[i + 1];
    else if (flag == "--before") o.before = fs::absolute(argv[i + 1]).string();  // the door runs elsewhere
    else if (flag == "--batch") o.batch = argv[i + 1];
  }
  if (o.dir.empty()) o.dir = (fs::temp_directory_path() / ("floor-bench-" + std::to_string(getpid()))).string();
  fs::create_directories(o.dir);
  if (!fs::exists(BinaryDir() + "/tessary") || !fs::exists(BinaryDir() + "/tscmd")) {
    std::fprintf(stderr, "floor_bench: tessary and tscmd must be built beside %s\n", Self().c_str());
    return 2;
  }
  BatchDirectory() = fs::absolute(o.batch).string();
  if (!fs::exists(BatchDirectory() + "/tspack.bat")) {
    std::fprintf(stderr, "floor_bench: no tspack.bat in %s (--batch)\n", BatchDirectory().c_str());
    return 2;
  }
  Heading();
  if (o.only.find("downloads") != std::string::npos) Downloads(o);
  if (o.only.find("areas") != std::string::npos) ManyAreas(o);
  if (o.only.find("big") != std::string::npos) BigMessages(o);
  if (o.only.find("cold") != std::string::npos) Cold(o);
  fs::remove_all(o.dir);
  return 0;
}
