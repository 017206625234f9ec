#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/dos_dir.h"
#include "platform/dos_env.h"
#include "platform/run_lock.h"

namespace {

std::vector<int>& HeldLocks() {
  static auto* held = new std::vector<int>;
  return *held;
}

}  // namespace

RunLockResult DosTakeRunLock(std::string_view path, bool own_directory) {
  std::string name = DosResolvePath(path);
  // Read-only, so that a directory can be locked as well as a file, and
  // close-on-exec, so that a child program that outlives the door does not
  // keep the lock. The lock sits on the open file description: it goes with
  // its last descriptor, and a second open in this process conflicts too.
  int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | (own_directory ? O_DIRECTORY | O_NOFOLLOW : 0));
  if (fd < 0) {
    DosNoteError(errno);
    return RunLockResult::kFailed;
  }
  // A lock of this process on the same file (a run before this one in the
  // same process) is let go of: the new one takes its place.
  struct stat st {};
  if (fstat(fd, &st) == 0) {
    std::vector<int>& held = HeldLocks();
    for (auto it = held.begin(); it != held.end();) {
      struct stat other {};
      if (fstat(*it, &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino) {
        close(*it);
        it = held.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    if (error == EWOULDBLOCK) return RunLockResult::kHeldElsewhere;
    DosNoteError(error);
    return RunLockResult::kFailed;
  }
  HeldLocks().push_back(fd);
  return RunLockResult::kTaken;
}

void DosReleaseRunLock() {
  for (int fd : HeldLocks()) close(fd);
  HeldLocks().clear();
}
