/*
 * Puts stateless questions about a path to the kernel; an answer holds only for the moment it was
 * given, and symbolic links are followed.
 */
#include "platform/path_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

PathKind ProbePath(const std::string& path) {
  struct stat st {};
  // Any failure counts as missing, also a parent directory that may not be searched.
  if (stat(path.c_str(), &st) != 0) return PathKind::kMissing;
  if (S_ISDIR(st.st_mode)) return PathKind::kDirectory;
  if (S_ISREG(st.st_mode)) return PathKind::kFile;
  return PathKind::kOther;
}

bool DirectoryWritable(const std::string& path) { return access(path.c_str(), W_OK | X_OK) == 0; }

std::string FileAccessProblem(const std::string& path, bool write) {
  if (access(path.c_str(), write ? R_OK | W_OK : R_OK) == 0) return "";
  return std::strerror(errno);
}

bool FileIsCompiled(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char magic[4] = {};
  // The literal is split because \x would take the E as another hex digit. A file shorter than
  // four bytes is not compiled.
  bool elf = read(fd, magic, sizeof magic) == 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0;
  close(fd);
  return elf;
}

bool FileExecutable(const std::string& path) {
  return ProbePath(path) == PathKind::kFile && access(path.c_str(), X_OK) == 0;
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char here[4096];
  if (getcwd(here, sizeof here) == nullptr) return path;
  std::string absolute = here;
  // In the root directory "a" becomes "/a", not "//a".
  if (absolute.back() != '/') absolute += '/';
  return absolute + path;
}
