// Child programs and the door's terminal: a child never has it as its
// controlling terminal, so nothing it runs can ask there for a password.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/spawn.h"

namespace {

// 0 when the shell can open /dev/tty (it has a controlling terminal), else not 0.
const std::vector<std::string> kOpensTty = {"sh", "-c", "(exec 3</dev/tty) 2>/dev/null"};

TEST(SpawnSessionTest, AChildHasNoControllingTerminal) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string slave = ptsname(master);
  pid_t door = fork();
  if (door == 0) {
    // A door started on a terminal line: the terminal is its controlling one.
    setsid();
    int fd = open(slave.c_str(), O_RDWR);
    if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) _exit(10);
    if (SpawnAndWait("/bin/sh", kOpensTty) == 0) _exit(11);  // the child found the terminal
    SpawnLimits in_this_session;
    in_this_session.own_session = false;
    if (SpawnAndWait("/bin/sh", kOpensTty, {}, &in_this_session) != 0) _exit(12);  // the check sees one
    _exit(0);
  }
  ASSERT_GT(door, 0);
  int status = 0;
  ASSERT_EQ(waitpid(door, &status, 0), door);
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
