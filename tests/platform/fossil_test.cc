// The Linux line driver behind the register interface, on real descriptors.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "base/door_exit.h"
#include "base/door_session.h"
#include "link/caller_io.h"
#include "link/fossil_port.h"
#include "platform/dos_env.h"
#include "platform/fossil.h"
#include "platform/socket_line_fixture.h"

namespace {

class LineDriverTest : public SocketLineTest {
 protected:
  std::string PeerReads() {
    char buffer[256];
    ssize_t n = recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
  }
};

TEST_F(LineDriverTest, PortsWithoutAWorkingLineDoNotAnswer) {
  for (const char* setting : {"", "COM2=fd:0", "COM1=fd:x", "COM1=fd:999", "COM1=/dev/no-such-line",
                              "COM1=ttyS0", "COM10=stdio"}) {
    DosSetEnv("FOSSIL", std::string_view(setting));
    Session.Port = 1;
    EXPECT_FALSE(OpenPort()) << setting;
  }
}

TEST_F(LineDriverTest, InheritedSocketIsARawLineWithCarrierAndDtr) {
  std::string name = "fd:" + std::to_string(fds[0]);
  DosSetEnv("FOSSIL", "com3=/dev/null COM1=" + name);
  Session.Port = 1;
  ASSERT_TRUE(OpenPort());
  EXPECT_EQ(DosGetEnv("FOSSIL_LINE").value_or(""), name);
  EXPECT_EQ(CarrierPresent(), 0x80);
  PutText("a\nb\xff");
  EXPECT_EQ(PeerReads(), "a\r\nb\xff");
  EXPECT_EQ(PortPeek(), 0xFFFF);
  ASSERT_EQ(send(fds[1], "k\0z", 3, 0), 3);
  EXPECT_EQ(PortPeek(), 'k');
  EXPECT_EQ(PortReceive(), 'k');
  EXPECT_EQ(PollKey(), 'z');  // the NUL is skipped
  ASSERT_EQ(send(fds[1], "junk", 4, 0), 4);
  PurgePort(true);
  EXPECT_EQ(PortPeek(), 0xFFFF);
  // Lowering DTR hangs the caller up.
  SetDtr(false);
  EXPECT_EQ(CarrierPresent(), 0);
  char c;
  EXPECT_EQ(recv(fds[1], &c, 1, 0), 0);
}

TEST_F(LineDriverTest, PeerClosingIsALostCarrier) {
  DosSetEnv("FOSSIL", "COM2=fd:" + std::to_string(fds[0]));
  Session.Port = 2;
  ASSERT_TRUE(OpenPort());
  close(fds[1]);
  fds[1] = -1;
  EXPECT_EQ(CarrierPresent(), 0);
  EXPECT_NE(RunCatchingExit([] { PutText("x"); }), std::nullopt);
  EXPECT_NE(Log().find("! Lost carrier"), std::string::npos);
  // The driver answers again after a transfer, on the same line.
  ClosePort();
  EXPECT_TRUE(OpenPort());
}

// A caller who floods the line while the door purges it: the purge ends at
// its bound of time on the session clock (here 100 ms a reading) instead of
// lasting as long as the flood.
TEST_F(LineDriverTest, APurgeOfAFloodedLineIsBounded) {
  DosSetEnv("FOSSIL", "COM1=fd:" + std::to_string(fds[0]));
  Session.Port = 1;
  ASSERT_TRUE(OpenPort());
  pid_t flood = fork();
  if (flood == 0) {
    std::string bytes(4096, 'f');
    for (;;) {
      if (send(fds[1], bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) _exit(0);
    }
  }
  ASSERT_GT(flood, 0);
  usleep(100000);  // the socket's buffer is full before the purge begins
  clock.Set(0, 100);
  PurgePort(true);
  EXPECT_LE(clock.Now(), 2000 + 300);
  kill(flood, SIGKILL);
  waitpid(flood, nullptr, 0);
}

}  // namespace
