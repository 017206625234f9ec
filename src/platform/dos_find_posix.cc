#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/dos_directory_posix.h"
#include "platform/dos_env.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"
#include "platform/dos_name.h"

namespace {

// Glob with "*" and "?" over one part (name or extension), case ignored.
bool GlobPart(std::string_view p, std::string_view s) {
  size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == '?' || AsciiUpper(p[pi]) == AsciiUpper(s[si]))) {
      ++pi;
      ++si;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = si;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

bool DosWildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  size_t pdot = pattern.find('.');
  size_t ndot = name.find('.');
  std::string_view nbase = name.substr(0, ndot);
  std::string_view next = ndot == std::string_view::npos ? std::string_view() : name.substr(ndot + 1);
  if (pdot == std::string_view::npos) {
    // No extension in the pattern: the name must have none either.
    return ndot == std::string_view::npos && GlobPart(pattern, name);
  }
  return GlobPart(pattern.substr(0, pdot), nbase) && GlobPart(pattern.substr(pdot + 1), next);
}

bool DosIsPlainFile(std::string_view name, bool is_directory, bool is_regular) {
  if (name.empty() || name[0] == '.') return false;
  return !is_directory && is_regular;
}

// The entries are read with getdents64 straight into a buffer of the search:
// no stat of the directory, and a directory already open (an area's, whose
// messages are opened through it next) is listed without opening it again.
struct DosFind::State {
  DosDirectoryHandle owned;  // the directory a search by path opened
  int fd = -1;               // the directory being listed, -1 once the listing is done
  std::string directory;     // Linux path of the directory searched
  std::string pattern;       // the wildcard part
  std::string name;
  int64_t size = -1;
  // Filled by getdents64 before it is read: never cleared.
  std::unique_ptr<char[]> entries;
  std::size_t next = 0, held = 0;  // the unread entries in entries
  void Finish() {
    fd = -1;
    owned.reset();
  }
};

namespace {

constexpr std::size_t kEntryBuffer = 32 * 1024;

}  // namespace

DosFind::DosFind() : state_(std::make_unique<State>()) {}
DosFind::~DosFind() = default;

bool DosFind::First(std::string_view pattern) {
  std::string p(pattern);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  size_t slash = p.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  DosDirectoryHandle directory(DosOpenDirectory(dir));
  if (!First(directory.get(), slash == std::string::npos ? p : p.substr(slash + 1))) return false;
  state_->owned = std::move(directory);
  return true;
}

bool DosFind::First(DosDirectory* directory, std::string_view wildcard) {
  state_ = std::make_unique<State>();
  state_->pattern = wildcard;
  if (directory == nullptr || (directory->listed && lseek(directory->fd, 0, SEEK_SET) != 0)) {
    if (directory != nullptr) DosNoteError(errno);
    return false;
  }
  directory->listed = true;
  state_->fd = directory->fd;
  state_->directory = directory->path.empty() ? "." : directory->path;
  return Next();
}

bool DosFind::Next() {
  State& s = *state_;
  if (s.fd < 0) return false;
  for (;;) {
    if (s.next >= s.held) {
      if (s.entries == nullptr) s.entries = std::make_unique_for_overwrite<char[]>(kEntryBuffer);
      ssize_t n = getdents64(s.fd, s.entries.get(), kEntryBuffer);
      if (n <= 0) break;
      s.next = 0;
      s.held = static_cast<std::size_t>(n);
    }
    const auto* e = reinterpret_cast<const dirent64*>(s.entries.get() + s.next);
    s.next += e->d_reclen;
    std::string_view name = e->d_name;
    if (name.empty() || name[0] == '.') continue;
    if (!DosWildcardMatch(s.pattern, name)) continue;
    bool is_dir = e->d_type == DT_DIR;
    bool is_reg = e->d_type == DT_REG;
    // A symbolic link is no plain file: what it names may lie anywhere.
    if (e->d_type == DT_LNK) continue;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      if (fstatat(s.fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      is_dir = S_ISDIR(st.st_mode);
      is_reg = S_ISREG(st.st_mode);
    }
    if (!DosIsPlainFile(name, is_dir, is_reg)) continue;
    s.name = e->d_name;
    s.size = -1;
    return true;
  }
  s.Finish();
  errno = ENOENT;
  return false;
}

const std::string& DosFind::Name() const { return state_->name; }

int64_t DosFind::Size() const {
  State& s = *state_;
  if (s.size < 0) {
    struct stat st {};
    bool known = s.fd >= 0 ? fstatat(s.fd, s.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                           : lstat((s.directory + "/" + s.name).c_str(), &st) == 0;
    s.size = known ? st.st_size : 0;
  }
  return s.size;
}
