// The line driver behind the register interface, with a caller's line that is
// one end of a socket pair: the test holds the other end, fds[1].
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

#include "base/door_session.h"
#include "platform/dos_env.h"
#include "platform/fossil.h"
#include "test_support.h"

class SocketLineTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    FossilInstall(nullptr);
    Session.LogFile = dir / "tessary.log";
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  }
  void TearDown() override {
    FossilInstall(nullptr);
    DosSetEnv("FOSSIL", std::nullopt);
    DosSetEnv("FOSSIL_LINE", std::nullopt);
    for (int fd : fds)
      if (fd >= 0) close(fd);
    DoorTest::TearDown();
  }
  int fds[2] = {-1, -1};
};
