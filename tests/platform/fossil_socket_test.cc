// A telnet caller's socket behind the register interface: the door's offers,
// the caller's keys among negotiation, FFh both ways, and the relay a
// transfer program gets in place of the socket.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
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

const std::string kOffers("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x00\xFF\xFB\x00", 12);
std::string Iac(uint8_t verb, uint8_t option) { return {'\xFF', static_cast<char>(verb), static_cast<char>(option)}; }

class TelnetLineTest : public SocketLineTest {
 protected:
  void SetUp() override {
    SocketLineTest::SetUp();
    DosSetEnv("FOSSIL", "COM1=telnet:" + std::to_string(fds[0]));
    Session.Port = 1;
  }
  // What arrives at fd within a short, bounded wait.
  static std::string Reads(int fd, int wait_ms = 2000) {
    std::string got;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, got.empty() ? wait_ms : 50) > 0) {
      char buffer[512];
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  void CallerSends(const std::string& bytes) {
    ASSERT_EQ(send(fds[1], bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // The keys the door reads now, until none waits.
  static std::string Keys() {
    std::string keys;
    for (int i = 0; i < 100; ++i) {
      usleep(2000);
      uint16_t key = PollKey();
      if (key == 0xFFFF) break;
      keys.push_back(static_cast<char>(key));
    }
    return keys;
  }
};

TEST_F(TelnetLineTest, TheDoorOffersOnceAndNeverWaitsForAnAnswer) {
  ASSERT_TRUE(OpenPort());
  EXPECT_EQ(Reads(fds[1]), kOffers);
  EXPECT_EQ(CarrierPresent(), 0x80);
  EXPECT_EQ(PortPeek(), 0xFFFF);  // no answer came, and nothing waits for one
  ClosePort();
  ASSERT_TRUE(OpenPort());
  EXPECT_EQ(Reads(fds[1], 200), "");
}

TEST_F(TelnetLineTest, OnlyTheCallersKeysReachTheDoorAndFFhGoesOutDoubled) {
  ASSERT_TRUE(OpenPort());
  Reads(fds[1]);
  CallerSends(Iac(253, 1) + Iac(251, 0) + "d" + Iac(253, 24) + Iac(251, 31) +
              std::string("\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0", 9) + "\r\n" + "\xFF\xF6" + "y\r" +
              std::string(1, '\0') + "\xFF\xFF");
  EXPECT_EQ(Keys(), "d\ry\r\xFF");
  EXPECT_EQ(Reads(fds[1]), Iac(252, 24) + Iac(254, 31));
  PutText("\xFF!");
  EXPECT_EQ(Reads(fds[1]), "\xFF\xFF!");
  // The caller closing the connection is a lost carrier, commands or not.
  CallerSends(Iac(253, 24));
  close(fds[1]);
  fds[1] = -1;
  EXPECT_EQ(CarrierPresent(), 0);
}

TEST_F(TelnetLineTest, ATransferProgramGetsARelayThatSpeaksTelnetForIt) {
  ASSERT_TRUE(OpenPort());
  Reads(fds[1]);
  CallerSends(Iac(253, 0) + Iac(251, 0));  // binary both ways
  EXPECT_EQ(Keys(), "");
  ClosePort();
  std::string line = DosGetEnv("FOSSIL_LINE").value_or("");
  ASSERT_EQ(line.rfind("fd:", 0), 0u) << line;
  const int child = std::stoi(line.substr(3));
  ASSERT_NE(child, fds[0]);
  // The batch files' shell redirects only descriptors 0 to 9.
  EXPECT_LT(child, 10);
  // The program's bytes reach the caller escaped; in binary a CR stays alone.
  const std::string packet("\xFF\x00\r\xFFZ", 5);
  ASSERT_EQ(send(child, packet.data(), packet.size(), 0), 5);
  EXPECT_EQ(Reads(fds[1]), std::string("\xFF\xFF\x00\r\xFF\xFFZ", 7));
  // The caller's reach the program with commands taken out, and are answered.
  CallerSends(std::string("a\xFF\xFF\r\x00", 5) + Iac(253, 24) + "b");
  EXPECT_EQ(Reads(child), std::string("a\xFF\r\x00" "b", 5));
  EXPECT_EQ(Reads(fds[1]), Iac(252, 24));
  EXPECT_TRUE(OpenPort());
  EXPECT_EQ(DosGetEnv("FOSSIL_LINE").value_or(""), "telnet:" + std::to_string(fds[0]));
  EXPECT_EQ(CarrierPresent(), 0x80);
  // The relay's end is gone with it; its number stays held, out of children's reach.
  EXPECT_EQ(send(child, "x", 1, MSG_NOSIGNAL), -1);
  EXPECT_EQ(fcntl(child, F_GETFD), FD_CLOEXEC);
}

TEST_F(TelnetLineTest, TheCallerLeavingDuringATransferIsALostCarrier) {
  ASSERT_TRUE(OpenPort());
  ClosePort();
  const int child = std::stoi(DosGetEnv("FOSSIL_LINE").value_or("fd:-1").substr(3));
  close(fds[1]);
  fds[1] = -1;
  // The program hears its line end.
  char c;
  pollfd p{child, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  EXPECT_LE(recv(child, &c, 1, 0), 0);
  OpenPort();
  EXPECT_EQ(CarrierPresent(), 0);
  EXPECT_NE(RunCatchingExit([] { PurgePort(true); }), std::nullopt);
  EXPECT_NE(Log().find("! Lost carrier"), std::string::npos);
}

// A board that runs the door on a pty (an SSH caller, a pty bridge) speaks no
// telnet to it: every byte, FFh and the bytes of a telnet command among them,
// passes both ways as it is.
TEST_F(TelnetLineTest, APtyLineSpeaksNoTelnetAndPassesFFhUnchanged) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  DosSetEnv("FOSSIL", "COM1=" + std::string(ptsname(master)));
  ASSERT_TRUE(OpenPort());
  EXPECT_EQ(Reads(master, 200), "");  // no offers
  PutText("\xFF\xFB\x01!");
  EXPECT_EQ(Reads(master), "\xFF\xFB\x01!");
  const std::string typed = "\xFF\xFD\x18" "d";
  ASSERT_EQ(write(master, typed.data(), typed.size()), 4);
  EXPECT_EQ(Keys(), typed);
  ClosePort();
  EXPECT_EQ(DosGetEnv("FOSSIL_LINE").value_or(""), ptsname(master));
  FossilInstall(nullptr);
  close(master);
}

}  // namespace
