#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "platform/dos_dir.h"
#include "platform/dos_directory_posix.h"
#include "platform/dos_entry.h"
#include "platform/dos_env.h"
#include "platform/dos_file.h"

// One open file: a descriptor, one buffer used for reading or for writing at a
// time, and the DOS text-mode translation on top.
struct DosStream {
  int fd = -1;
  bool text = true;
  bool can_read = false;
  bool can_write = false;
  bool append = false;
  bool eof = false;
  bool error = false;
  // Set by DosCloseAll, which closes the file but leaves the stream to its
  // holder; close_result and close_errno are what that close gave.
  bool closed = false;
  int close_result = 0;
  int close_errno = 0;
  std::vector<unsigned char> buffer;
  size_t begin = 0;  // next unread byte while reading
  size_t end = 0;    // bytes held: read-ahead while reading, pending while writing
  enum class Use { kNone, kReading, kWriting } use = Use::kNone;
  // A read-only regular file under its share lock cannot change length, so
  // its length at the open ends it: the read that would return 0 is not made.
  // position is the descriptor's offset, -1 when not known.
  int64_t known_end = -1;
  int64_t position = 0;
  // Opened as a listed message file (DosOpenListed): a regular file by the
  // listing's word, not yet by the file's own; cleared once a read settled it.
  bool listed = false;
  // Opened O_NONBLOCK so that a FIFO could not hold the open; a regular
  // file reads the same either way, and the flag is cleared if a read ever
  // says otherwise.
  bool nonblocking = false;
  // Where a writer's next write lands in the file, for writing whole pages:
  // the end of the file for an appending stream (-1 until first needed), and
  // whether the file is a regular one (a device or a pipe gets its bytes as
  // they come, not in pages).
  int64_t append_end = -1;
  enum class Kind { kUnknown, kRegular, kOther } kind = Kind::kUnknown;
  // Written over from its start (DosCreateOwnAgain): what is left of the old
  // contents past the last byte written is cut off at the close.
  bool cut_at_close = false;
  // Where the stream stands in the list of open streams while it is open.
  std::size_t open_at = 0;
};

namespace {

constexpr size_t kDefaultBuffer = 64 * 1024;
constexpr int kCtrlZ = 0x1A;

// Streams come and go once per message file: the buffer of a closed stream
// serves the next one instead of a new zeroed block for each. This and the
// stream lists are never destroyed: an owner in the door's static state may
// close its stream while the program's statics are being torn down.
std::vector<unsigned char>& SpareBuffer() {
  static auto* spare = new std::vector<unsigned char>;
  return *spare;
}

// A stream comes in at the end and leaves by taking the last one's place:
// one open and one close a message file cost no node of a tree.
std::vector<DosStream*>& OpenStreams() {
  static auto* streams = new std::vector<DosStream*>;
  return *streams;
}

void ListOpen(DosStream* s) {
  s->open_at = OpenStreams().size();
  OpenStreams().push_back(s);
}

void UnlistOpen(DosStream* s) {
  std::vector<DosStream*>& open = OpenStreams();
  if (s->open_at >= open.size() || open[s->open_at] != s) return;
  DosStream* last = open.back();
  open[s->open_at] = last;
  last->open_at = s->open_at;
  open.pop_back();
}

// Streams DosCloseAll has closed, each waiting for its holder's DosClose.
std::set<DosStream*>& ClosedStreams() {
  static auto* streams = new std::set<DosStream*>;
  return *streams;
}

// The descriptor's offset (or an appending stream's end) moves past what was written.
void Advance(DosStream* s, size_t written) {
  if (s->append) {
    if (s->append_end >= 0) s->append_end += static_cast<int64_t>(written);
  } else if (s->position >= 0) {
    s->position += static_cast<int64_t>(written);
  }
}

bool WriteAllV(DosStream* s, iovec* pieces, int count) {
  while (count > 0) {
    ssize_t n = count == 1 ? write(s->fd, pieces->iov_base, pieces->iov_len) : writev(s->fd, pieces, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      DosNoteError(errno);
      s->error = true;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      DosNoteError(errno);
      s->error = true;
      return false;
    }
    Advance(s, static_cast<size_t>(n));
    auto left = static_cast<size_t>(n);
    while (count > 0 && left >= pieces->iov_len) {
      left -= pieces->iov_len;
      ++pieces;
      --count;
    }
    if (count > 0) {
      pieces->iov_base = static_cast<unsigned char*>(pieces->iov_base) + left;
      pieces->iov_len -= left;
    }
  }
  return true;
}

bool WriteAll(DosStream* s, const unsigned char* data, size_t size) {
  iovec piece{const_cast<unsigned char*>(data), size};
  return WriteAllV(s, &piece, size > 0 ? 1 : 0);
}

bool FlushWrites(DosStream* s) {
  if (s->use != DosStream::Use::kWriting) return true;
  bool ok = WriteAll(s, s->buffer.data(), s->end);
  s->begin = s->end = 0;
  s->use = DosStream::Use::kNone;
  return ok;
}

// Gives back read-ahead so that the descriptor's position is the stream's.
void DropReadAhead(DosStream* s) {
  if (s->use != DosStream::Use::kReading) return;
  off_t unread = static_cast<off_t>(s->end - s->begin);
  if (unread > 0) s->position = lseek(s->fd, -unread, SEEK_CUR);
  s->begin = s->end = 0;
  s->use = DosStream::Use::kNone;
}

bool StartWriting(DosStream* s) {
  if (!s->can_write) {
    errno = EBADF;
    s->error = true;
    return false;
  }
  if (s->use == DosStream::Use::kReading) DropReadAhead(s);
  s->use = DosStream::Use::kWriting;
  return true;
}

// A listed message file is looked at where its reads cannot tell: a regular
// file ends at the length it has now, anything else fails (EACCES).
bool SettleListed(DosStream* s) {
  s->listed = false;
  struct stat st {};
  if (fstat(s->fd, &st) == 0 && S_ISREG(st.st_mode)) {
    s->known_end = static_cast<int64_t>(st.st_size);
    return true;
  }
  errno = EACCES;
  DosNoteError(errno);
  s->error = true;
  return false;
}

// One read from the file into dest, the stream left reading with nothing held
// ahead; the bytes read, 0 at the end of the file or on an error.
size_t ReadInto(DosStream* s, unsigned char* dest, size_t size) {
  if (s->use == DosStream::Use::kWriting && !FlushWrites(s)) return 0;
  s->use = DosStream::Use::kReading;
  s->begin = s->end = 0;
  if (s->known_end >= 0 && s->position >= s->known_end) {
    s->eof = true;
    return 0;
  }
  // Nothing past the known end is read, whatever was added to the file since.
  if (s->known_end >= 0 && s->position >= 0) size = std::min(size, static_cast<size_t>(s->known_end - s->position));
  for (;;) {
    ssize_t n = read(s->fd, dest, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A regular file never says either: something else took the listed
      // file's place, or the door was given a name no listing had.
      if (s->listed && (errno == EAGAIN || errno == EISDIR)) {
        if (!SettleListed(s)) return 0;
        continue;
      }
      if (errno == EAGAIN && s->nonblocking) {
        s->nonblocking = false;
        if (fcntl(s->fd, F_SETFL, 0) == 0) continue;
      }
      DosNoteError(errno);
      s->error = true;
      return 0;
    }
    if (s->position >= 0) s->position += n;
    if (s->listed) {
      // A regular file gives fewer bytes than asked only at its end; a read
      // that gave nothing or all it asked tells neither the end nor the type.
      if (n > 0 && static_cast<size_t>(n) < size) {
        s->known_end = s->position;
        s->listed = false;
      } else if (!SettleListed(s)) {
        return 0;
      }
    }
    if (n == 0) s->eof = true;
    return static_cast<size_t>(n);
  }
}

bool Refill(DosStream* s) {
  s->end = ReadInto(s, s->buffer.data(), s->buffer.size());
  return s->end > 0;
}

int RawGet(DosStream* s) {
  if (s->use != DosStream::Use::kReading || s->begin == s->end) {
    if (!s->can_read) {
      errno = EBADF;
      s->error = true;
      return -1;
    }
    if (!Refill(s)) return -1;
  }
  return s->buffer[s->begin++];
}

int RawPeek(DosStream* s) {
  int c = RawGet(s);
  if (c >= 0) --s->begin;
  return c;
}

int TextGet(DosStream* s) {
  if (s->eof) return -1;
  int c = RawGet(s);
  if (c == kCtrlZ) {
    --s->begin;  // Ctrl-Z stays unread: every later read sees the end again.
    s->eof = true;
    return -1;
  }
  if (c == '\r' && RawPeek(s) == '\n') {
    s->eof = false;
    return RawGet(s);
  }
  if (c == '\r') s->eof = false;  // a CR at the very end is data
  return c;
}

// A piece of half the buffer or more goes between the file and the caller's
// memory as it is (a read once the buffer holds nothing, a write together
// with what the buffer holds): copying it through the buffer would save no
// system call.
bool Big(const DosStream* s, size_t size) { return size >= s->buffer.size() / 2; }

// The file system takes whole pages at page-aligned offsets for a good deal
// less than the same bytes in pieces that end inside a page (each such piece
// goes through the page it ends in again with the next one).
constexpr size_t kPage = 4096;

// The file offset the stream's held bytes go to, -1 where pages do not
// matter (not a regular file, or not known).
int64_t PageOffset(DosStream* s) {
  if (s->kind == DosStream::Kind::kUnknown) {
    struct stat st {};
    bool regular = fstat(s->fd, &st) == 0 && S_ISREG(st.st_mode);
    s->kind = regular ? DosStream::Kind::kRegular : DosStream::Kind::kOther;
    if (regular && s->append) s->append_end = static_cast<int64_t>(st.st_size);
  }
  if (s->kind != DosStream::Kind::kRegular) return -1;
  return s->append ? s->append_end : s->position;
}

// Writes the held bytes and then data, in one call, up to the last page
// boundary of the file that they reach; the bytes past it (less than a page)
// stay held for the next write. A stream whose buffer holds less than two
// pages writes everything.
bool WritePages(DosStream* s, const unsigned char* data, size_t size) {
  const size_t total = s->end + size;
  size_t keep = 0;
  if (s->buffer.size() >= 2 * kPage) {
    int64_t at = PageOffset(s);
    if (at >= 0) keep = static_cast<size_t>((static_cast<uint64_t>(at) + total) % kPage);
  }
  const size_t out = total - keep;
  const size_t from_held = std::min(out, s->end);
  const size_t from_data = out - from_held;
  iovec pieces[2];
  int count = 0;
  if (from_held > 0) pieces[count++] = {s->buffer.data(), from_held};
  if (from_data > 0) pieces[count++] = {const_cast<unsigned char*>(data), from_data};
  if (!WriteAllV(s, pieces, count)) return false;
  const size_t held_left = s->end - from_held;
  if (held_left > 0) std::memmove(s->buffer.data(), s->buffer.data() + from_held, held_left);
  if (size > from_data) std::memcpy(s->buffer.data() + held_left, data + from_data, size - from_data);
  s->end = held_left + size - from_data;
  return true;
}

// A piece that fits goes into the buffer; a bigger one, or one of half the
// buffer or more (copying it through the buffer would save no system call),
// goes to the file with what is held, in whole pages.
bool PutRaw(DosStream* s, const unsigned char* data, size_t size) {
  if (s->end + size <= s->buffer.size() && !Big(s, size)) {
    std::memcpy(s->buffer.data() + s->end, data, size);
    s->end += size;
    return true;
  }
  return WritePages(s, data, size);
}

struct ModeFlags {
  int flags = 0;
  bool read = false, write = false, append = false, truncate = false, text = true;
};

bool ParseMode(std::string_view mode, ModeFlags& m) {
  if (mode.empty()) return false;
  bool plus = mode.find('+') != std::string_view::npos;
  m.text = mode.find('b') == std::string_view::npos;
  switch (mode[0]) {
    case 'r':
      m.read = true;
      m.write = plus;
      m.flags = plus ? O_RDWR : O_RDONLY;
      break;
    case 'w':
      m.write = true;
      m.read = plus;
      m.truncate = true;
      m.flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT;
      break;
    case 'a':
      m.write = true;
      m.read = plus;
      m.append = true;
      m.flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      break;
    default:
      return false;
  }
  return true;
}

// DOS deny-write sharing: a reader takes a shared lock, a writer an exclusive
// one, on the open file description, so two streams of one process conflict
// just as two processes do.
bool LockForSharing(int fd, bool writer) {
  struct flock lock {};
  lock.l_type = writer ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  if (errno == EAGAIN || errno == EACCES) errno = EACCES;
  return false;
}

// An empty regular file (one just made) is left as it is: ext4 takes a
// truncation to zero for the replacement of a file's contents and, at its
// close, pushes all that was written since out towards the disk, which for a
// packet of hundreds of megabytes holds the close for tens of milliseconds.
bool NeedsTruncation(int fd) {
  struct stat st {};
  return fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0;
}

DosStream* Adopt(int fd, const ModeFlags& m, int64_t known_end = -1) {
  auto* s = new DosStream;
  s->fd = fd;
  s->text = m.text;
  s->can_read = m.read;
  s->can_write = m.write;
  s->append = m.append;
  s->known_end = known_end;
  s->position = m.append ? -1 : 0;
  if (SpareBuffer().size() == kDefaultBuffer) {
    s->buffer.swap(SpareBuffer());
  } else {
    s->buffer.resize(kDefaultBuffer);
  }
  ListOpen(s);
  return s;
}

// What a file opened without following a link may be besides a regular file.
constexpr int kRegularOnly = 1, kRegularOrDevice = 2;

// What every door file gets once it is open: the type check, the share lock
// (unless share_lock is false), and the truncation of a "w" mode. With
// regular_only only a regular file is taken (the open was made with
// O_NOFOLLOW | O_NONBLOCK).
DosStream* Finish(int fd, const ModeFlags& m, int regular_only, bool share_lock = true) {
  if (fd < 0) {
    if ((errno == ELOOP && regular_only) || errno == EISDIR) errno = EACCES;
    DosNoteError(errno);
    return nullptr;
  }
  // A directory never opens for writing (EISDIR), so only a reader, or a
  // file that must be regular, needs the type check.
  struct stat st {};
  bool refused = (!m.write || regular_only) && fstat(fd, &st) == 0 &&
                 (S_ISDIR(st.st_mode) || (regular_only != 0 && !S_ISREG(st.st_mode) &&
                                          !(regular_only == kRegularOrDevice && S_ISCHR(st.st_mode))));
  if (refused) {
    close(fd);
    errno = EACCES;
    DosNoteError(errno);
    return nullptr;
  }
  // O_NONBLOCK only kept a FIFO from holding the open. A writer gets the
  // flags it was opened with back (O_APPEND is the only one of them that
  // F_SETFL keeps); a reader of a regular file keeps it.
  if (regular_only && m.write) fcntl(fd, F_SETFL, m.flags & O_APPEND);
  if (share_lock && !LockForSharing(fd, m.write)) {
    int saved = errno;
    close(fd);
    errno = saved;
    DosNoteError(errno);
    return nullptr;
  }
  // Truncate only once the lock is ours, so a refused open changes nothing.
  if (m.truncate && NeedsTruncation(fd) && ftruncate(fd, 0) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    DosNoteError(errno);
    return nullptr;
  }
  DosStream* s = Adopt(fd, m, !m.write && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1);
  s->nonblocking = regular_only && !m.write;
  return s;
}

int OpenFlags(const ModeFlags& m, int regular_only) {
  return m.flags | O_CLOEXEC | (regular_only ? O_NOFOLLOW | O_NONBLOCK : 0);
}

bool NotThere(int fd) { return fd < 0 && (errno == ENOENT || errno == ENOTDIR); }

std::string Slashed(std::string_view path) {
  std::string unix_path(path);
  for (char& c : unix_path) {
    if (c == '\\') c = '/';
  }
  return unix_path;
}

// The open itself, relative to dir_fd (AT_FDCWD for a whole path).
DosStream* OpenAt(int dir_fd, const std::string& name, std::string_view mode, int regular_only) {
  ModeFlags m;
  if (!ParseMode(mode, m)) {
    errno = EINVAL;
    return nullptr;
  }
  return Finish(openat(dir_fd, name.c_str(), OpenFlags(m, regular_only), 0666), m, regular_only);
}

// A whole DOS path: a name that exists as written is the one the search would
// find first, and the open itself tells whether it does. A create must not
// make a second spelling of a name that exists, so it searches first.
DosStream* OpenPath(std::string_view path, std::string_view mode, int regular_only) {
  ModeFlags m;
  if (!ParseMode(mode, m)) {
    errno = EINVAL;
    return nullptr;
  }
  if ((m.flags & O_CREAT) == 0) {
    int fd = open(Slashed(path).c_str(), OpenFlags(m, regular_only), 0666);
    if (!NotThere(fd)) return Finish(fd, m, regular_only);
  }
  return Finish(open(DosResolvePath(path).c_str(), OpenFlags(m, regular_only), 0666), m, regular_only);
}

DosStream* CreateNewAt(int dir_fd, const std::string& name) {
  int fd = openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    DosNoteError(errno);
    return nullptr;
  }
  ModeFlags m;
  m.write = true;
  m.text = false;
  LockForSharing(fd, true);
  return Adopt(fd, m);
}

// Runs open on the entry called name of dir, closing the directory after.
template <typename Open>
DosStream* InDirectory(std::string_view dir, std::string_view name, Open open) {
  if (DosCheckEntryName(name) != 0) return nullptr;
  int dir_fd = DosOpenDirectoryFd(dir);
  if (dir_fd < 0) return nullptr;
  DosStream* stream = open(dir_fd, std::string(name));
  int saved = errno;
  close(dir_fd);
  errno = saved;
  return stream;
}

}  // namespace

DosStream* DosOpen(std::string_view path, std::string_view mode) { return OpenPath(path, mode, false); }

DosStream* DosOpenRegular(std::string_view path, std::string_view mode) { return OpenPath(path, mode, kRegularOnly); }

DosStream* DosOpenNoLink(std::string_view path, std::string_view mode) { return OpenPath(path, mode, kRegularOrDevice); }

DosStream* DosOpenIn(std::string_view dir, std::string_view name, std::string_view mode) {
  return InDirectory(dir, name, [mode](int fd, const std::string& entry) { return OpenAt(fd, entry, mode, true); });
}

DosDirectory* DosOpenDirectory(std::string_view path) {
  // As for a file: the path as written first, the search only when it is not there.
  std::string real = Slashed(path);
  int fd = open(real.empty() ? "." : real.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (NotThere(fd)) {
    real = DosResolvePath(path);
    fd = open(real.empty() ? "." : real.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) {
    DosNoteError(errno);
    return nullptr;
  }
  auto* directory = new DosDirectory;
  directory->fd = fd;
  directory->path = std::move(real);
  return directory;
}

void DosCloseDirectory(DosDirectory* directory) {
  if (directory == nullptr) return;
  for (const DosDirectory::Ahead& a : directory->ahead) close(a.fd);  // read ahead, never read
  close(directory->fd);
  delete directory;
}

namespace {

// The mode of an open of one entry of a held directory: false (EINVAL) for a
// bad mode or a name that is not one entry.
bool EntryMode(std::string_view name, std::string_view mode, ModeFlags& m) {
  if (ParseMode(mode, m) && !name.empty() && name.find('/') == std::string_view::npos) return true;
  errno = EINVAL;
  DosNoteError(errno);
  return false;
}

}  // namespace


namespace {

// Closes what is queued ahead of name; false, the queue emptied, when name
// is not queued.
bool SkipAheadTo(DosDirectory* directory, std::string_view name) {
  std::deque<DosDirectory::Ahead>& ahead = directory->ahead;
  auto at = std::find_if(ahead.begin(), ahead.end(), [name](const DosDirectory::Ahead& a) { return a.name == name; });
  for (auto skipped = ahead.begin(); skipped != at; ++skipped) close(skipped->fd);
  ahead.erase(ahead.begin(), at);
  return !ahead.empty();
}

// The descriptor DosReadAheadIn opened for name, out of the queue (the files
// queued before it are not read now and are closed); -1 when none was, the
// queue left as it is.
int TakeAhead(DosDirectory* directory, std::string_view name) {
  std::deque<DosDirectory::Ahead>& ahead = directory->ahead;
  if (ahead.empty() || (ahead.front().name != name && !std::any_of(ahead.begin(), ahead.end(), [name](const auto& a) {
        return a.name == name;
      }))) {
    return -1;
  }
  SkipAheadTo(directory, name);
  int fd = ahead.front().fd;
  ahead.pop_front();
  return fd;
}

void CloseAhead(DosDirectory* directory) {
  for (const DosDirectory::Ahead& a : directory->ahead) close(a.fd);
  directory->ahead.clear();
}

constexpr int kListedFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

// Whether any of a file's contents are in memory, by the cachestat system
// call (Linux 6.5 on; number 451 on every architecture, the C library of
// the build does not know it yet). False where it cannot tell.
bool InMemory(int fd) {
  struct {
    uint64_t offset, length;  // a length of 0 is the whole file
  } range{0, 0};
  struct {
    uint64_t cache, dirty, writeback, evicted, recently_evicted;
  } stat{};
  constexpr long kCachestat = 451;
  return syscall(kCachestat, fd, &range, &stat, 0) == 0 && stat.cache > 0;
}

// Asking for the contents of a file in memory costs about 4 per cent of a
// warm download: every so many files opened ahead, one not yet asked for is
// looked at, and files are asked for only while those looked at are not in
// memory.
constexpr std::size_t kLookEvery = 16;

void Advise(DosDirectory::Ahead& file) {
  posix_fadvise(file.fd, 0, 0, POSIX_FADV_WILLNEED);
  file.advised = true;
}

}  // namespace

DosStream* DosOpenListed(DosDirectory* directory, std::string_view name) {
  ModeFlags m;
  if (!EntryMode(name, "rb", m)) return nullptr;
  std::string exact(name);
  int fd = TakeAhead(directory, exact);
  if (fd < 0) fd = openat(directory->fd, exact.c_str(), kListedFlags);
  // A name with a "\" in it, which a search would read as a separator, is
  // never looked for without regard to letter case.
  if (NotThere(fd) && exact.find('\\') == std::string::npos) {
    fd = open(DosResolvePath(directory->path.empty() ? exact : directory->path + "/" + exact).c_str(), kListedFlags);
  }
  if (fd < 0) {
    if (errno == ELOOP) errno = EACCES;
    DosNoteError(errno);
    return nullptr;
  }
  DosStream* s = Adopt(fd, m);
  s->listed = true;
  s->nonblocking = true;
  return s;
}

std::size_t DosReadAheadLimit() {
  constexpr std::size_t kMost = 256;
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return kMost;
  return std::min<std::size_t>(kMost, static_cast<std::size_t>(files.rlim_cur / 8));
}

void DosReadAheadIn(DosDirectory* directory, const std::string_view* names, std::size_t count) {
  std::deque<DosDirectory::Ahead>& ahead = directory->ahead;
  // The queue is the names from the first on, when it is still in step with
  // them; DosOpenListed takes by name, so a queue out of step costs opens,
  // never a wrong file.
  if (count == 0) {
    CloseAhead(directory);
    return;
  }
  if (!ahead.empty() && ahead.front().name != names[0]) SkipAheadTo(directory, names[0]);
  if (directory->ahead_limit == 0) directory->ahead_limit = std::max<std::size_t>(1, DosReadAheadLimit());
  const std::size_t most = std::min(count, directory->ahead_limit);
  while (ahead.size() < most) {
    std::string name(names[ahead.size()]);
    if (name.find('/') != std::string::npos) break;  // one entry of the directory, never a path
    int fd = openat(directory->fd, name.c_str(), kListedFlags);
    if (fd < 0) break;
    if (directory->opened_ahead++ % kLookEvery == 0) {
      const bool was_cold = directory->cold;
      directory->cold = !InMemory(fd);
      // Turned cold: the files opened ahead since the last look are asked for too.
      if (directory->cold && !was_cold) {
        for (DosDirectory::Ahead& file : ahead) {
          if (!file.advised) Advise(file);
        }
      }
    }
    ahead.push_back(DosDirectory::Ahead{std::move(name), fd, false});
    if (directory->cold) Advise(ahead.back());
  }
}

DosStream* DosOpenOwn(std::string_view directory, std::string_view name, std::string_view mode) {
  ModeFlags m;
  if (!ParseMode(mode, m)) {
    errno = EINVAL;
    return nullptr;
  }
  // The directory as written first: where it is there, the search would find
  // that spelling first too.
  auto open_in = [&](std::string real) {
    if (!real.empty() && real.back() != '/') real += '/';
    return open((real + std::string(name)).c_str(), OpenFlags(m, false), 0666);
  };
  int fd = open_in(Slashed(directory));
  if (NotThere(fd)) fd = open_in(DosResolvePath(directory));
  return Finish(fd, m, false);
}

DosStream* DosCreateOwn(std::string_view path, std::string_view mode, std::string& planted) {
  planted.clear();
  ModeFlags m;
  if (!ParseMode(mode, m) || !m.truncate) {
    errno = EINVAL;
    return nullptr;
  }
  // Someone racing the door for the name wins a round or two, never the file.
  constexpr int kRounds = 4;
  for (int round = 0; round < kRounds; ++round) {
    std::string real = DosResolvePath(path);
    struct stat st {};
    if (lstat(real.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) break;
      if (!S_ISREG(st.st_mode)) planted = DosEntryKindName(st.st_mode);
      if (unlink(real.c_str()) != 0 && errno != ENOENT) {
        DosNoteError(errno);
        return nullptr;
      }
    }
    int fd = open(real.c_str(), OpenFlags(m, true) | O_EXCL, 0666);
    if (fd >= 0 || errno != EEXIST) return Finish(fd, m, true);
  }
  errno = EACCES;
  DosNoteError(errno);
  return nullptr;
}

namespace {

// The file at real opened for writing over when it is still own's file, with
// no other link and open nowhere else (a write lease is granted only then: a
// program that still reads the last copy, or holds it mapped, keeps it
// whole); -1 otherwise, nothing changed.
int OpenOwnAgain(const std::string& real, const ModeFlags& m, const DosFileIdentity& own) {
  if (own.inode == 0) return -1;
  int fd = open(real.c_str(), OpenFlags(m, true) & ~(O_CREAT | O_TRUNC | O_EXCL));
  if (fd < 0) return -1;
  struct stat st {};
  bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == geteuid() &&
              static_cast<uint64_t>(st.st_dev) == own.device && static_cast<uint64_t>(st.st_ino) == own.inode;
  bool alone = same && fcntl(fd, F_SETLEASE, F_WRLCK) == 0 && fcntl(fd, F_SETLEASE, F_UNLCK) == 0;
  if (alone && LockForSharing(fd, true)) {
    fcntl(fd, F_SETFL, m.flags & O_APPEND);
    return fd;
  }
  close(fd);
  return -1;
}

}  // namespace

DosStream* DosCreateOwnAgain(std::string_view path, std::string_view mode, std::string& planted,
                             DosFileIdentity& own) {
  ModeFlags m;
  if (ParseMode(mode, m) && m.truncate && !m.append) {
    int fd = OpenOwnAgain(DosResolvePath(path), m, own);
    if (fd >= 0) {
      planted.clear();
      DosStream* s = Adopt(fd, m);
      s->cut_at_close = true;
      return s;
    }
  }
  DosStream* s = DosCreateOwn(path, mode, planted);
  struct stat st {};
  own = s != nullptr && fstat(s->fd, &st) == 0
            ? DosFileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}
            : DosFileIdentity{};
  return s;
}

DosStream* DosOpenOwnIn(DosDirectory* directory, std::string_view name, std::string_view mode) {
  ModeFlags m;
  if (!EntryMode(name, mode, m)) return nullptr;
  return Finish(openat(directory->fd, std::string(name).c_str(), OpenFlags(m, false), 0666), m, false, false);
}

DosStream* DosCreateNew(std::string_view path) { return CreateNewAt(AT_FDCWD, DosResolvePath(path)); }

DosStream* DosCreateNewIn(std::string_view dir, std::string_view name) {
  return InDirectory(dir, name, [](int fd, const std::string& entry) { return CreateNewAt(fd, entry); });
}

namespace {

// The old contents past what the stream wrote are cut off.
bool CutAtPosition(DosStream* s) {
  off_t at = s->position >= 0 ? static_cast<off_t>(s->position) : lseek(s->fd, 0, SEEK_CUR);
  struct stat st {};
  if (at < 0 || fstat(s->fd, &st) != 0) return false;
  return st.st_size <= at || ftruncate(s->fd, at) == 0;
}

// Flushes and closes the file, gives the buffer back and leaves the stream
// closed, with nothing to read or write; the result as DosClose gives it.
int CloseFile(DosStream* s) {
  bool ok = FlushWrites(s) && !s->error;
  if (ok && s->cut_at_close && !CutAtPosition(s)) {
    ok = false;
    DosNoteError(errno);
  }
  int saved = errno;
  if (close(s->fd) != 0 && ok) {
    ok = false;
    saved = errno;
    DosNoteError(errno);
  }
  UnlistOpen(s);
  if (s->buffer.size() == kDefaultBuffer && SpareBuffer().empty()) s->buffer.swap(SpareBuffer());
  s->buffer.clear();
  s->buffer.shrink_to_fit();
  s->fd = -1;
  s->can_read = s->can_write = false;
  s->begin = s->end = 0;
  s->use = DosStream::Use::kNone;
  s->closed = true;
  s->close_result = ok ? 0 : -1;
  s->close_errno = saved;
  errno = saved;
  return s->close_result;
}

}  // namespace

int DosClose(DosStream* s) {
  if (s == nullptr) {
    errno = EBADF;
    return -1;
  }
  if (!s->closed) CloseFile(s);
  ClosedStreams().erase(s);
  int result = s->close_result;
  if (result != 0) errno = s->close_errno;
  delete s;
  return result;
}

void DosCloseAll() {
  // In the order of the streams' addresses, as the files have always been
  // closed here.
  std::vector<DosStream*> all = OpenStreams();
  std::sort(all.begin(), all.end(), std::less<DosStream*>());
  for (DosStream* s : all) {
    CloseFile(s);
    ClosedStreams().insert(s);
  }
}

int DosOpenCount() { return static_cast<int>(OpenStreams().size()); }

int DosStreamsHeld() { return static_cast<int>(OpenStreams().size() + ClosedStreams().size()); }

size_t DosRead(DosStream* s, void* buffer, size_t size) {
  auto* out = static_cast<unsigned char*>(buffer);
  size_t got = 0;
  if (s->text) {
    while (got < size) {
      int c = TextGet(s);
      if (c < 0) break;
      out[got++] = static_cast<unsigned char>(c);
    }
    return got;
  }
  while (got < size) {
    if (s->use != DosStream::Use::kReading || s->begin == s->end) {
      if (!s->can_read) {
        errno = EBADF;
        s->error = true;
        break;
      }
      // A big read goes straight into the caller's memory.
      if (Big(s, size - got)) {
        size_t n = ReadInto(s, out + got, size - got);
        if (n == 0) break;
        got += n;
        continue;
      }
      if (!Refill(s)) break;
    }
    size_t take = std::min(size - got, s->end - s->begin);
    std::memcpy(out + got, s->buffer.data() + s->begin, take);
    s->begin += take;
    got += take;
  }
  return got;
}

size_t DosWrite(DosStream* s, const void* buffer, size_t size) {
  if (!StartWriting(s)) return 0;
  const auto* in = static_cast<const unsigned char*>(buffer);
  if (!s->text) return PutRaw(s, in, size) ? size : 0;
  static const unsigned char kCrLf[2] = {'\r', '\n'};
  size_t done = 0;
  while (done < size) {
    const void* nl = std::memchr(in + done, '\n', size - done);
    size_t run = nl ? static_cast<size_t>(static_cast<const unsigned char*>(nl) - (in + done))
                    : size - done;
    if (run > 0 && !PutRaw(s, in + done, run)) return done;
    done += run;
    if (nl) {
      if (!PutRaw(s, kCrLf, 2)) return done;
      ++done;
    }
  }
  return done;
}

int DosPuts(DosStream* s, std::string_view text) {
  return DosWrite(s, text.data(), text.size()) == text.size() ? 0 : -1;
}

int DosGetc(DosStream* s) {
  if (s->text) return TextGet(s);
  return RawGet(s);
}

bool DosGets(DosStream* s, char* buffer, int size) {
  if (size <= 0) return false;
  int n = 0;
  while (n < size - 1) {
    int c = DosGetc(s);
    if (c < 0) break;
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  return n > 0;
}

int DosSeek(DosStream* s, int64_t offset, int whence) {
  if (!FlushWrites(s)) return -1;
  DropReadAhead(s);
  int how = whence == kDosSeekSet ? SEEK_SET : whence == kDosSeekCur ? SEEK_CUR : SEEK_END;
  off_t at = lseek(s->fd, static_cast<off_t>(offset), how);
  s->position = at;
  if (at < 0) {
    DosNoteError(errno);
    return -1;
  }
  s->eof = false;
  return 0;
}

int64_t DosTell(DosStream* s) {
  off_t pos = lseek(s->fd, 0, SEEK_CUR);
  if (pos < 0) return -1;
  if (s->use == DosStream::Use::kReading) return pos - static_cast<off_t>(s->end - s->begin);
  if (s->use == DosStream::Use::kWriting) {
    if (s->append) return lseek(s->fd, 0, SEEK_END) + static_cast<off_t>(s->end);
    return pos + static_cast<off_t>(s->end);
  }
  return pos;
}

bool DosEof(DosStream* s) { return s->eof; }
bool DosError(DosStream* s) { return s->error; }

int DosFlush(DosStream* s) { return FlushWrites(s) ? 0 : -1; }

namespace {

int Commit(DosStream* s, int (*sync)(int)) {
  if (!FlushWrites(s)) return -1;
  if (sync(s->fd) != 0) {
    DosNoteError(errno);
    return -1;
  }
  return 0;
}

}  // namespace

int DosCommit(DosStream* s) { return Commit(s, fsync); }
int DosCommitData(DosStream* s) { return Commit(s, fdatasync); }

int DosSetLength(DosStream* s, int64_t length) {
  if (!FlushWrites(s)) return -1;
  if (ftruncate(s->fd, static_cast<off_t>(length)) != 0) {
    DosNoteError(errno);
    return -1;
  }
  return 0;
}

void DosSetBuffer(DosStream* s, size_t size) {
  if (size == 0) size = 1;
  FlushWrites(s);
  DropReadAhead(s);
  s->buffer.assign(size, 0);
}

int64_t DosStreamLength(DosStream* s) {
  FlushWrites(s);
  struct stat st {};
  if (fstat(s->fd, &st) != 0) return -1;
  return st.st_size;
}
