#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/dos_dir.h"
#include "platform/dos_env.h"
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

struct DosFind::State {
  DIR* dir = nullptr;
  std::string directory;  // Linux path of the directory searched
  std::string pattern;    // the wildcard part
  std::string name;
  int64_t size = -1;
  ~State() {
    if (dir) closedir(dir);
  }
};

DosFind::DosFind() : state_(std::make_unique<State>()) {}
DosFind::~DosFind() = default;

bool DosFind::First(std::string_view pattern) {
  state_ = std::make_unique<State>();
  std::string p(pattern);
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  size_t slash = p.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  state_->pattern = slash == std::string::npos ? p : p.substr(slash + 1);
  // The directory as written first: a search of its parent only when it is not there.
  state_->directory = dir;
  state_->dir = opendir(dir.c_str());
  if (state_->dir == nullptr && (errno == ENOENT || errno == ENOTDIR)) {
    state_->directory = DosResolvePath(dir);
    state_->dir = opendir(state_->directory.c_str());
  }
  if (state_->dir == nullptr) {
    DosNoteError(errno);
    return false;
  }
  return Next();
}

bool DosFind::Next() {
  State& s = *state_;
  if (s.dir == nullptr) return false;
  while (dirent* e = readdir(s.dir)) {
    std::string_view name = e->d_name;
    if (name.empty() || name[0] == '.') continue;
    if (!DosWildcardMatch(s.pattern, name)) continue;
    bool is_dir = e->d_type == DT_DIR;
    bool is_reg = e->d_type == DT_REG;
    // A symbolic link is no plain file: what it names may lie anywhere.
    if (e->d_type == DT_LNK) continue;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      if (fstatat(dirfd(s.dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      is_dir = S_ISDIR(st.st_mode);
      is_reg = S_ISREG(st.st_mode);
    }
    if (!DosIsPlainFile(name, is_dir, is_reg)) continue;
    s.name = e->d_name;
    s.size = -1;
    return true;
  }
  closedir(s.dir);
  s.dir = nullptr;
  errno = ENOENT;
  return false;
}

const std::string& DosFind::Name() const { return state_->name; }

int64_t DosFind::Size() const {
  State& s = *state_;
  if (s.size < 0) {
    struct stat st {};
    std::string path = s.directory + "/" + s.name;
    s.size = lstat(path.c_str(), &st) == 0 ? st.st_size : 0;
  }
  return s.size;
}
