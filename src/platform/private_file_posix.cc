/*
 * Opens the file first and judges the open descriptor, so that the checks and the read concern the
 * same file even if the path is replaced meanwhile.
 */
#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_dir.h"

namespace {

constexpr off_t kMostBytes = 4096;

}  // namespace

bool ReadPrivateFile(std::string_view path, std::string& content, std::string& error) {
  const std::string resolved = DosResolvePath(path);
  // O_NOFOLLOW refuses a symbolic link as the last component; O_NONBLOCK keeps a FIFO from
  // blocking the open before its type is checked.
  int fd = open(resolved.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = resolved + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  bool ok = fstat(fd, &st) == 0;
  if (!ok) {
    error = resolved + ": " + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    error = resolved + " is not a plain file";
    ok = false;
  } else if (st.st_uid != geteuid()) {
    error = resolved + " belongs to another user";
    ok = false;
  } else if ((st.st_mode & 077) != 0) {
    // Mode 0640 & 077 leaves 040 and is refused; 0600 leaves 0.
    error = resolved + " can be read or changed by others than its owner (chmod 600 it)";
    ok = false;
  } else if (st.st_size > kMostBytes) {
    error = resolved + " is too large to be a file of credentials";
    ok = false;
  }
  content.clear();
  char buffer[kMostBytes];
  while (ok) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = resolved + ": " + std::strerror(errno);
      ok = false;
    }
    if (n <= 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    // Counted again because the file may grow after fstat: 4096 bytes pass, 4097 fail, and content
    // then still holds what was read.
    if (content.size() > static_cast<std::size_t>(kMostBytes)) {
      error = resolved + " is too large to be a file of credentials";
      ok = false;
    }
  }
  close(fd);
  return ok;
}
