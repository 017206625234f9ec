/*
 * Answers questions about paths through stat and access, without opening anything.
 */
#include "platform/path_probe.h"

#include <sys/stat.h>
#include <unistd.h>

PathKind ProbePath(const std::string& path) {
  struct stat st {};
  // Any stat failure counts as missing, a dangling symbolic link included.
  if (stat(path.c_str(), &st) != 0) return PathKind::kMissing;
  if (S_ISDIR(st.st_mode)) return PathKind::kDirectory;
  if (S_ISREG(st.st_mode)) return PathKind::kFile;
  return PathKind::kOther;
}

// Creating an entry needs search permission on the directory as well as write permission.
bool DirectoryWritable(const std::string& path) { return access(path.c_str(), W_OK | X_OK) == 0; }

bool FileExecutable(const std::string& path) {
  return ProbePath(path) == PathKind::kFile && access(path.c_str(), X_OK) == 0;
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char here[4096];
  if (getcwd(here, sizeof here) == nullptr) return path;
  std::string absolute = here;
  // In the root directory the slash is already there: "/" and "a" give "/a".
  if (absolute.back() != '/') absolute += '/';
  return absolute + path;
}
