// The real door as a process, against a floor written with plain system calls.
//
//   floor_bench [--max MESSAGES] [--rounds N] [--dir DIRECTORY] [--only GROUPS]
//               [--before BUILD_DIRECTORY]
//   floor_bench board ROOT AREAS MESSAGES MIN_LINES MAX_LINES
//
// The second form only makes a board (with the renaming packer in ROOT/bin)
// and leaves it there, for a profiler or a count of system calls.
// GROUPS is a comma list of "downloads", "areas" and "big" (default: all).
// --before names another build's directory (its tessary and tscmd): its door
// runs as further pieces in the same rounds, "[before]" in the table.
// Every door run is the installed `tessary` binary started as its own process
// (a local caller with the screen to /dev/null or on a pseudo-terminal, or a
// remote caller on a pseudo-terminal line), timed from its start to its end,
// with the packer replaced by a rename and the download declined at the
// confirmation, so no archiver or transfer program is in the figures. The
// floor lists each area once and opens, reads and closes every message file
// with openat/read/close; the copy floor also writes every byte it read to one
// file (and removes it, as the door removes its work files); for the areas
// group a third floor also makes, writes and at the end removes one NNN.NDX an
// area, which no QWK packet can do without. The pieces of
// one board run interleaved, round after round, and each figure is the median
// of its rounds, so a burst of other work on the machine lands on every piece
// alike. The door's one-second pause on its way out is taken off its time.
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
int Floor(const std::string& root, int areas, const std::string& copy_to, bool index_files) {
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
    for (long got; (got = syscall(SYS_getdents64, dir, entries, sizeof entries)) > 0;) {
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
  if (index_at >= 0) {
    for (long got; (got = syscall(SYS_getdents64, index_at, entries, sizeof entries)) > 0;) {
      for (long at = 0; at < got;) {
        auto* e = reinterpret_cast<Dirent64*>(entries + at);
        at += e->d_reclen;
        if (e->d_name[0] != '.') unlinkat(index_at, e->d_name, 0);
      }
    }
    close(index_at);
    rmdir(index_dir.c_str());
  }
  std::fprintf(stderr, "[floor_bench] floor: %ld files, %lld bytes\n", files, bytes);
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
void WriteStubPacker(const std::string& dir) {
  fs::create_directories(dir);
  std::string path = dir + "/tspack.bat";
  WriteTextFile(path,
                "#!/bin/sh\n"
                "archive=$1\nsource_dir=${2%/*}\n"
                "for f in \"$source_dir\"/MESSAGES.DAT \"$source_dir\"/*.TXT; do\n"
                "  [ -f \"$f\" ] && wc -c <\"$f\" >\"${source_dir%/*}/packed.size\" && mv \"$f\" \"$archive\" && break\n"
                "done\n"
                "rm -f \"$source_dir\"/*\n");
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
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

Run RunDoor(const std::string& board, const std::string& door, char choice, Screen screen) {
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
    setenv("PATH", (board + "/bin:/usr/bin:/bin").c_str(), 1);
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

Run RunFloor(const std::string& board, int areas, bool copy, bool index_files) {
  Run run;
  Clock::time_point start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    std::string self = Self(), area_text = std::to_string(areas), out = copy ? board + "/tmp/floor.out" : "";
    execl(self.c_str(), "floor_bench", index_files ? "floor+index" : "floor", board.c_str(), area_text.c_str(),
          out.c_str(), static_cast<char*>(nullptr));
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
  std::string door;  // the door binary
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
  RunFloor(board, areas, false, false);  // warms the cache
  for (int round = 0; round < rounds; ++round) {
    // Each round starts at another piece, so no piece always follows the same one.
    for (size_t k = 0; k < pieces.size(); ++k) {
      Piece& piece = pieces[(k + static_cast<size_t>(round)) % pieces.size()];
      Run run;
      if (piece.choice == 0) {
        run = RunFloor(board, areas, piece.copy, piece.index_files);
      } else {
        WriteTextFile(join, join_text);  // a declined download moves nothing, but be sure
        run = RunDoor(board, piece.door, piece.choice, piece.screen);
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
  std::printf("%-46s %-22s %9s %7s %7s %8s %7s %9s  %s\n", "Piece", "Board", "Median s", "/read", "/copy",
              "CPU s", "/copy", "Peak KiB", "Notes");
  std::printf("%s\n", std::string(126, '-').c_str());
}

void Rows(const std::string& board_text, const std::vector<Piece>& pieces) {
  double read = pieces[0].Median(), copy = pieces[1].Median(), copy_cpu = pieces[1].Cpu();
  for (const Piece& p : pieces) {
    double m = p.Median(), cpu = p.Cpu();
    std::printf("%-46s %-22s %9.3f %7.2f %7.2f %8.3f %7.2f %9ld  %s%s\n", p.name.c_str(), board_text.c_str(), m,
                m / read, m / copy, cpu, cpu / copy_cpu, p.peak_kb, p.failed ? "FAILED " : "",
                p.packed.empty() ? "" : (p.packed + " bytes packed").c_str());
  }
  std::fflush(stdout);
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

std::string MakeBoard(const std::string& root, BoardLayout layout) {
  fs::remove_all(root);
  layout.root = root;
  Progress("generating " + root);
  GenerateBoard(layout);
  WriteStubPacker(root + "/bin");
  sync();
  return root;
}

struct Options {
  long max_messages = 1000000;
  int rounds = 5;
  std::string dir;
  std::string only = "downloads,areas,big";
  std::string before;  // another build's directory, run beside this one
};

// The pieces of another build, for boards up to this size (its remote
// caller was many times slower).
constexpr long kBeforeUpTo = 100000;

void Downloads(const Options& o) {
  for (long messages : {10000L, 50000L, 100000L, 1000000L}) {
    if (messages > o.max_messages) break;
    std::string board =
        MakeBoard(o.dir + "/board", {"", 100, static_cast<int>(messages), 3, 8, static_cast<uint32_t>(messages)});
    std::vector<Piece> pieces = FloorPieces();
    pieces.push_back(DoorPiece("QWK download, screen /dev/null", 'd', Screen::kNull));
    pieces.push_back(DoorPiece("QWK download, screen on a pty", 'd', Screen::kPty));
    pieces.push_back(DoorPiece("QWK download, remote caller on a pty", 'd', Screen::kRemote));
    pieces.push_back(DoorPiece("text download, screen /dev/null", 't', Screen::kNull));
    pieces.push_back(DoorPiece("rnews download, screen /dev/null", 'r', Screen::kNull));
    if (!o.before.empty() && messages <= kBeforeUpTo) {
      pieces.push_back(DoorPiece("QWK download, screen /dev/null", 'd', Screen::kNull, o.before));
      pieces.push_back(DoorPiece("QWK download, screen on a pty", 'd', Screen::kPty, o.before));
      pieces.push_back(DoorPiece("QWK download, remote caller on a pty", 'd', Screen::kRemote, o.before));
      pieces.push_back(DoorPiece("text download, screen /dev/null", 't', Screen::kNull, o.before));
    }
    int rounds = messages >= 1000000 ? std::min(o.rounds, 3) : o.rounds;
    Measure(board, 100, rounds, pieces);
    Rows(Thousands(messages) + " msgs/100 areas", pieces);
    std::printf("%-46s %-22s %9s %7.2f\n", "  remote / local (screen /dev/null)", "", "",
                pieces[4].Median() / pieces[2].Median());
    std::printf("%-46s %-22s %9s %7.2f\n", "  remote / local (screen on a pty)", "", "",
                pieces[4].Median() / pieces[3].Median());
    fs::remove_all(board);
  }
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
    std::printf("%-46s %-22s %9s %7.2f\n", "  against 1,000 areas", "", "", door / first);
    std::printf("%-46s %-22s %9s %7.2f\n", "  against the floor with index files", "", "", door / pieces[3].Median());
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
    Measure(board, 4, o.rounds, pieces);
    Rows(std::to_string(messages) + " of " + std::to_string(kib) + " KiB", pieces);
    fs::remove_all(board);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "floor") == 0) return Floor(argv[2], std::atoi(argv[3]), argv[4], false);
  if (argc == 5 && std::strcmp(argv[1], "floor+index") == 0) return Floor(argv[2], std::atoi(argv[3]), argv[4], true);
  if (argc == 7 && std::strcmp(argv[1], "board") == 0) {
    // A board left in place for a closer look (a profiler, a system call count).
    int lines_min = std::atoi(argv[5]), lines_max = std::atoi(argv[6]);
    MakeBoard(argv[2], {"", std::atoi(argv[3]), std::atoi(argv[4]), lines_min, lines_max, 1});
    return 0;
  }
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--max") o.max_messages = std::atol(argv[i + 1]);
    else if (flag == "--rounds") o.rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (flag == "--dir") o.dir = argv[i + 1];
    else if (flag == "--only") o.only = argv[i + 1];
    else if (flag == "--before") o.before = fs::absolute(argv[i + 1]).string();  // the door runs elsewhere
  }
  if (o.dir.empty()) o.dir = (fs::temp_directory_path() / ("floor-bench-" + std::to_string(getpid()))).string();
  fs::create_directories(o.dir);
  if (!fs::exists(BinaryDir() + "/tessary") || !fs::exists(BinaryDir() + "/tscmd")) {
    std::fprintf(stderr, "floor_bench: tessary and tscmd must be built beside %s\n", Self().c_str());
    return 2;
  }
  Heading();
  if (o.only.find("downloads") != std::string::npos) Downloads(o);
  if (o.only.find("areas") != std::string::npos) ManyAreas(o);
  if (o.only.find("big") != std::string::npos) BigMessages(o);
  fs::remove_all(o.dir);
  return 0;
}
