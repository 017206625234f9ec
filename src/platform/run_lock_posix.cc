#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos_dir.h"
#include "platform/dos_env.h"
#include "platform/run_lock.h"

namespace {

int held_fd = -1;

}  // namespace

RunLockResult DosTakeRunLock(std::string_view path) {
  DosReleaseRunLock();
  std::string name = DosResolvePath(path);
  // Read-only, so that a directory can be locked as well as a file, and
  // close-on-exec, so that a child program that outlives the door does not
  // keep the lock. The lock sits on the open file description: it goes with
  // its last descriptor, and a second open in this process conflicts too.
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    DosNoteError(errno);
    return RunLockResult::kFailed;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    if (error == EWOULDBLOCK) return RunLockResult::kHeldElsewhere;
    DosNoteError(error);
    return RunLockResult::kFailed;
  }
  held_fd = fd;
  return RunLockResult::kTaken;
}

void DosReleaseRunLock() {
  if (held_fd < 0) return;
  close(held_fd);
  held_fd = -1;
}
