#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos_dir.h"
#include "platform/dos_entry.h"
#include "platform/dos_env.h"
#include "platform/dos_name.h"

namespace {

// lstat looks at a symbolic link itself, so a link whose target is gone still counts as existing.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Finds an entry of dir whose name equals name without regard to ASCII case.
bool FindIgnoringCase(const std::string& dir, std::string_view name, std::string& found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  bool ok = false;
  while (dirent* e = readdir(d)) {
    if (DosSameName(e->d_name, name)) {
      // The name is copied here because d_name belongs to the directory stream and is gone after
      // closedir.
      found = e->d_name;
      ok = true;
      break;
    }
  }
  closedir(d);
  return ok;
}

std::string Join(const std::string& dir, std::string_view name) {
  // An empty dir stands for the start of a relative path; adding "/" here would turn "a" into
  // "/a".
  if (dir.empty()) return std::string(name);
  if (dir == "/") return "/" + std::string(name);
  return dir + "/" + std::string(name);
}

// Sub-directories a child program left are followed this deep; a chain beyond
// it is hostile and stays, reported as a failure.
constexpr int kDeepestEmptied = 32;

// The whole listing is taken before the caller removes anything, so deletions cannot disturb a
// running readdir.
std::vector<std::string> EntryNames(int dir_fd) {
  std::vector<std::string> names;
  // closedir also closes the descriptor given to fdopendir, so a duplicate is handed over and
  // dir_fd stays usable for the caller.
  int listing = dup(dir_fd);
  if (listing < 0) return names;
  DIR* d = fdopendir(listing);
  if (d == nullptr) {
    close(listing);
    return names;
  }
  while (dirent* e = readdir(d)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(d);
  return names;
}

// Every entry goes by its own name relative to the directory's descriptor,
// so no name is ever read as a path, and a symbolic link is removed as itself.
bool EmptyAt(int dir_fd, int depth) {
  bool ok = true;
  for (const std::string& name : EntryNames(dir_fd)) {
    struct stat st {};
    if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode)) {
      // ENOENT means the entry has gone in the meantime, which is the wanted outcome and no
      // failure.
      if (unlinkat(dir_fd, name.c_str(), 0) != 0 && errno != ENOENT) ok = false;
      continue;
    }
    // The top directory has depth 0, so sub-directories are opened from depths 0 to 31; one found
    // at depth 32 stays, and so do its parents. O_NOFOLLOW makes the open fail if a link has taken
    // the directory's place since the fstatat.
    int sub = depth < kDeepestEmptied
                  ? openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                  : -1;
    if (sub < 0) {
      ok = false;
      continue;
    }
    if (!EmptyAt(sub, depth + 1)) ok = false;
    close(sub);
    if (unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) != 0) ok = false;
  }
  return ok;
}

// A path whose every name is a name: no empty one, no "." or "..", so that
// the walk below would give it back as written up to its first missing name.
bool IsPlainPath(std::string_view path) {
  std::size_t pos = path[0] == '/' ? 1 : 0;
  for (;;) {
    std::size_t slash = path.find('/', pos);
    std::string_view part = path.substr(pos, slash == std::string_view::npos ? std::string_view::npos : slash - pos);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    pos = slash + 1;
  }
}

// A NUL is refused because c_str() would end the name there and address a different entry. A "\"
// passes, being an ordinary byte in a Linux name.
bool IsOneEntry(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

int DosOpenDirectoryFd(std::string_view dir) {
  std::string real = DosResolvePath(dir);
  int fd = open(real.empty() ? "." : real.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) DosNoteError(errno);
  return fd;
}

int DosCheckEntryName(std::string_view name) {
  if (IsOneEntry(name)) return 0;
  errno = EINVAL;
  DosNoteError(errno);
  return -1;
}

std::string DosResolvePath(std::string_view path) {
  std::string unix_path(path);
  for (char& c : unix_path) {
    if (c == '\\') c = '/';
  }
  if (unix_path.empty() || Exists(unix_path)) return unix_path;
  // Mostly the file is yet to be made in a directory that is there as
  // written: then only the last name is looked for, and not every directory
  // above it once more.
  if (std::size_t last = unix_path.rfind('/'); last != std::string::npos && last > 0 && IsPlainPath(unix_path)) {
    std::string parent = unix_path.substr(0, last);
    if (Exists(parent)) {
      std::string found;
      return FindIgnoringCase(parent, std::string_view(unix_path).substr(last + 1), found) ? Join(parent, found)
                                                                                            : unix_path;
    }
  }

  // Walk the components; the first one that is missing in every letter case
  // ends the search and the rest is kept as written.
  std::string result = unix_path[0] == '/' ? "/" : "";
  size_t pos = unix_path[0] == '/' ? 1 : 0;
  bool searching = true;
  while (pos <= unix_path.size()) {
    size_t slash = unix_path.find('/', pos);
    if (slash == std::string::npos) slash = unix_path.size();
    std::string_view part(unix_path.data() + pos, slash - pos);
    pos = slash + 1;
    if (part.empty()) continue;
    std::string next = Join(result, part);
    if (searching && !Exists(next)) {
      std::string found;
      if (part != "." && part != ".." && FindIgnoringCase(result, part, found)) {
        next = Join(result, found);
      } else {
        searching = false;
      }
    }
    result = next;
  }
  if (!unix_path.empty() && unix_path.back() == '/' && result.back() != '/') result += '/';
  return result;
}

int DosMkdir(std::string_view path) {
  std::string real = DosResolvePath(path);
  if (mkdir(real.c_str(), 0777) != 0) {
    DosNoteError(errno);
    return -1;
  }
  return 0;
}

int DosRmdir(std::string_view path) {
  std::string real = DosResolvePath(path);
  if (rmdir(real.c_str()) != 0) {
    DosNoteError(errno);
    return -1;
  }
  return 0;
}

int DosRemove(std::string_view path) {
  std::string real = DosResolvePath(path);
  struct stat st {};
  // A directory is refused with EACCES before unlink is tried. A symbolic link to a directory is
  // not one for lstat, so the link itself is deleted.
  if (lstat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EACCES;
    DosNoteError(errno);
    return -1;
  }
  if (unlink(real.c_str()) != 0) {
    DosNoteError(errno);
    return -1;
  }
  return 0;
}

int DosRemoveIn(std::string_view dir, std::string_view name) {
  if (DosCheckEntryName(name) != 0) return -1;
  int fd = DosOpenDirectoryFd(dir);
  if (fd < 0) return -1;
  std::string entry(name);
  struct stat st {};
  int result = 0;
  if (fstatat(fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
    errno = EACCES;
    result = -1;
  } else if (unlinkat(fd, entry.c_str(), 0) != 0) {
    result = -1;
  }
  // The error is noted before close, which may change errno.
  if (result != 0) DosNoteError(errno);
  close(fd);
  return result;
}

int DosEmptyDir(std::string_view path) {
  std::string real = DosResolvePath(path);
  int fd = open(real.empty() ? "." : real.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    DosNoteError(errno);
    return -1;
  }
  bool ok = EmptyAt(fd, 0);
  close(fd);
  return ok ? 0 : -1;
}

const char* DosEntryKindName(unsigned mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISDIR(mode)) return "a directory";
  return "a file";
}

int DosMakeOwnDir(std::string_view path, std::string& planted) {
  planted.clear();
  // Each round removes one thing in the way or makes the directory; a place
  // that still is not a directory after this many is being fought over.
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    std::string real = DosResolvePath(path);
    while (real.size() > 1 && real.back() == '/') real.pop_back();
    if (real.empty()) real = ".";
    struct stat st {};
    if (lstat(real.c_str(), &st) != 0) {
      if (errno != ENOENT || (mkdir(real.c_str(), 0777) != 0 && errno != EEXIST)) {
        DosNoteError(errno);
        return -1;
      }
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      planted = DosEntryKindName(st.st_mode);
      if (unlink(real.c_str()) != 0) {
        DosNoteError(errno);
        return -1;
      }
      continue;  // another spelling of the name may stand behind it
    }
    int fd = open(real.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOTDIR || errno == ELOOP) continue;  // swapped since the look
      DosNoteError(errno);
      return -1;
    }
    int looked = fstat(fd, &st);
    close(fd);
    if (looked != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
      errno = EACCES;
      DosNoteError(errno);
      return -1;
    }
    return 0;
  }
  errno = EACCES;
  DosNoteError(errno);
  return -1;
}

int DosRename(std::string_view from, std::string_view to) {
  std::string real_from = DosResolvePath(from);
  std::string real_to = DosResolvePath(to);
  // rename would silently replace an existing target, so it is refused first. The target is
  // resolved without regard to case, so renaming "a.txt" to "A.TXT" is refused as well.
  if (Exists(real_to)) {
    errno = EACCES;
    DosNoteError(errno);
    return -1;
  }
  if (rename(real_from.c_str(), real_to.c_str()) != 0) {
    DosNoteError(errno);
    return -1;
  }
  return 0;
}

int DosReplaceFile(std::string_view from, std::string_view to) {
  std::string real_from = DosResolvePath(from);
  std::string real_to = DosResolvePath(to);
  if (rename(real_from.c_str(), real_to.c_str()) != 0) {
    DosNoteError(errno);
    return -1;
  }
  // The rename is durable only once the directory itself is on disk.
  std::string dir = real_to;
  size_t slash = dir.find_last_of('/');
  // "a/b.dat" gives "a", "/b.dat" gives "/", and a bare "b.dat" gives ".".
  dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
  return 0;
}

int DosReplaceFileIn(std::string_view dir, std::string_view from_name, std::string_view to_name) {
  if (DosCheckEntryName(from_name) != 0 || DosCheckEntryName(to_name) != 0) return -1;
  int fd = DosOpenDirectoryFd(dir);
  if (fd < 0) return -1;
  int result = renameat(fd, std::string(from_name).c_str(), fd, std::string(to_name).c_str());
  if (result != 0) {
    DosNoteError(errno);
  } else {
    fsync(fd);
  }
  close(fd);
  return result == 0 ? 0 : -1;
}

bool DosExists(std::string_view path) { return Exists(DosResolvePath(path)); }

const char* DosPathKindName(std::string_view path) {
  struct stat st {};
  return lstat(DosResolvePath(path).c_str(), &st) == 0 ? DosEntryKindName(st.st_mode) : nullptr;
}

bool DosIsRegularFile(std::string_view path) {
  struct stat st {};
  return lstat(DosResolvePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t DosFileLength(std::string_view path) {
  struct stat st {};
  // stat follows a symbolic link, so the length is that of the file it points to.
  if (stat(DosResolvePath(path).c_str(), &st) != 0) {
    DosNoteError(errno);
    return -1;
  }
  return st.st_size;
}

std::string DosTempName(std::string_view dir, std::string_view prefix) {
  std::string dos_dir(dir);
  std::string pattern = DosResolvePath(dos_dir);
  if (!pattern.empty() && pattern.back() != '/') pattern += '/';
  pattern += std::string(prefix) + "XXXXXX";
  // mkstemp replaces the six X characters in place, so pattern must be writable and holds the
  // final name afterwards.
  int fd = mkstemp(pattern.data());
  if (fd < 0) {
    DosNoteError(errno);
    return {};
  }
  close(fd);
  std::string name = pattern.substr(pattern.find_last_of('/') + 1);
  // The caller's own spelling of dir is returned, not the resolved one: "TMP" found as "tmp" still
  // gives "TMP\" and the new name.
  if (!dos_dir.empty() && dos_dir.back() != '\\' && dos_dir.back() != '/') dos_dir += '\\';
  return dos_dir + name;
}
