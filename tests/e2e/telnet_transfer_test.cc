// A caller on a telnet connection, started from DOOR32.SYS with the real door,
// the shipped batch files and the caller's own rz and sz behind a terminal
// program that speaks telnet: a reply packet goes up and a QWK packet comes
// down, both holding FFh bytes, and the telnet commands the caller's program
// sends at every prompt never count as keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "e2e/telnet_caller.h"
#include "reply/reply_fixture.h"
#include "support/menu_prompt.h"

namespace {

constexpr char kConfirmPrompt[] = "[y,n,H] -> ";
const std::string kMovedJoin = "comp.foo 3\nlocal.chat 2\n";

std::string Iac(unsigned char verb, unsigned char option) {
  return {'\xFF', static_cast<char>(verb), static_cast<char>(option)};
}

// Commands whose bytes are the door's own keys ('q' quits, 'd' downloads, 'n'
// declines, CR is Enter): one taken for a key would show at once.
const std::string kMenuCommands = Iac(253, 'q') + Iac(251, 'd') + std::string("\xFF\xFA\x1F\x00q\x00\x0D\xFF\xF0", 9) +
                                  "\xFF\xF1" + Iac(254, 'q') + Iac(252, 'd');
const std::string kConfirmCommands = std::string("\xFF\xFA\x18\x00vt100-ansi\xFF\xF0", 16) + Iac(253, 'n') +
                                     Iac(251, 'h') + "\xFF\xF6";

// Most terminal programs take binary; some speak plain telnet only, and then
// every CR both ways carries its NUL.
class TelnetTransferTest : public EndToEndTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    WriteFile(dir / "caller/.keep", "");
    WriteFile(dir / "sent/.keep", "");
    WriteFile(dir / "got/.keep", "");
    // Copies of what the door sends and receives, taken around the shipped batch files.
    AddProgram("tssend.bat", "cp \"${1%/*}\"/* " + (dir / "sent") + "/\nexec sh " + TESSARY_SOURCE_DIR +
                                 "/batch/tssend.bat \"$@\"\n");
    AddProgram("tsrcv.bat", "sh " + std::string(TESSARY_SOURCE_DIR) + "/batch/tsrcv.bat \"$@\"\ncp \"$1\"/* " +
                                (dir / "got") + "/\n");
    AddRecordingHandOffs();
    // Hardly compressible: the packet holds every byte value, FFh among them.
    AddBigBulletin(40000);
    WriteFile(dir / "DOOR32.SYS", "2\r\n3\r\n115200\r\nTest Board\r\n7\r\nJoe Caller\r\nJOE\r\n100\r\n45\r\n1\r\n1\r\n");
  }
  std::string Sha256(const std::string& path) {
    ProcessResult r = RunProgram({"/usr/bin/env", "sha256sum", path}, dir.path(), {}, "", 10);
    return r.out.substr(0, 64);
  }
  // Sends the commands and shows that the door took no key from them: it
  // answers the requests and neither draws the prompt again nor acts.
  void SendCommandsAt(const std::string& commands, const std::string& prompt) {
    std::size_t answered = caller.Commands().size();
    caller.SendRaw(commands);
    std::string after = caller.ReadFor(1500);
    EXPECT_EQ(after, "") << "at " << prompt;
    EXPECT_EQ(caller.Commands().size() - answered, 2u * 3) << "two refusals expected at " << prompt;
  }

  TelnetCaller caller{GetParam()};
};

TEST_P(TelnetTransferTest, ReplyUpAndPacketDownArriveWholeAndNegotiationIsNeverAKey) {
  // Bytes no archiver can shrink, so FFh stays in the reply packet.
  std::string noise;
  uint32_t state = 99;
  for (int i = 0; i < 4096; ++i) {
    state = state * 1103515245u + 12345u;
    noise += static_cast<char>(state >> 24);
  }
  Zip(dir / "caller/TESTBBS.REP",
      {{"TESTBBS.MSG", FirstBlock("TESTBBS") + ReplyHeader(' ', "1", "ALL", "Re: Foo", "2") +
                           TextBlocks("Replying over telnet.\xE3")},
       {"NOISE.BIN", noise}});
  const std::string reply_sent = ReadFile(dir / "caller/TESTBBS.REP").value_or("");
  ASSERT_NE(reply_sent.find('\xFF'), std::string::npos);

  ASSERT_TRUE(caller.Start({"--door32", dir / "DOOR32.SYS"}, dir.path(), DoorEnv()));
  ASSERT_TRUE(caller.WaitFor(kMenuPrompt)) << caller.Received() << caller.LocalOutput();
  // The door offered what a door needs, without waiting for the answers.
  EXPECT_EQ(caller.Commands().substr(0, 12), Iac(251, 1) + Iac(251, 3) + Iac(253, 0) + Iac(251, 0));
  if (!GetParam()) {
    // Packet bytes the plain form changes most: CR before other bytes.
    ASSERT_NE(reply_sent.find('\r'), std::string::npos);
  }
  SendCommandsAt(kMenuCommands, "the menu");

  caller.Send("u");
  ASSERT_TRUE(caller.WaitFor("Begin uploading reply packet (TESTBBS.REP or TESTBBS.TXT)..."));
  EXPECT_EQ(caller.RunProgram({"sz", "-q", "TESTBBS.REP"}, dir / "caller", 30000), 0);
  ASSERT_TRUE(caller.WaitFor("\rUpload successful.", 15000)) << caller.Received() << LogLines();
  ASSERT_TRUE(caller.WaitFor(kMenuPrompt, 15000)) << caller.Received() << LogLines();
  SendCommandsAt(kMenuCommands, "the menu after the upload");

  // Enter as CR LF is one key: D, and nothing behind it at the next prompt.
  caller.Send("\r\n");
  ASSERT_TRUE(caller.WaitFor(kConfirmPrompt, 15000)) << caller.Received() << LogLines();
  SendCommandsAt(kConfirmCommands, "the download's question");
  caller.Send("y");
  ASSERT_TRUE(caller.WaitFor("Begin recieving compressed mail packet now...")) << caller.Received();
  caller.RunProgram({"rz", "-q"}, dir / "caller", 30000);
  EXPECT_EQ(caller.WaitExit(), 0) << LogLines();
  ASSERT_EQ(ListDir(dir / "caller"), (std::vector<std::string>{"TESTBBS.QWK", "TESTBBS.REP"}));

  const std::string packet = ReadFile(dir / "sent/TESTBBS.QWK").value_or("");
  EXPECT_GT(std::count(packet.begin(), packet.end(), '\xFF'), 10);
  EXPECT_EQ(Sha256(dir / "caller/TESTBBS.QWK"), Sha256(dir / "sent/TESTBBS.QWK"));
  EXPECT_EQ(Sha256(dir / "got/TESTBBS.REP"), Sha256(dir / "caller/TESTBBS.REP"));
  EXPECT_EQ(Join(), kMovedJoin);
  EXPECT_NE(Recorded().find("Replying over telnet."), std::string::npos) << Recorded();
  // One menu choice each, as typed: U, then D.
  EXPECT_NE(LogLines().find("+ Reply upload\n"), std::string::npos) << LogLines();
  EXPECT_NE(LogLines().find("+ QWK mail download\n"), std::string::npos) << LogLines();
}

INSTANTIATE_TEST_SUITE_P(Caller, TelnetTransferTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "Binary" : "PlainTelnet");
                         });

}  // namespace
