// A remote caller on a pseudo-terminal: the test types the keys and runs the
// caller's own ZMODEM program (lrzsz rz or sz) on its end of the line, while
// the door runs the shipped tssend.bat and tsrcv.bat on its end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "e2e/pty_caller.h"
#include "qwk/packet_check.h"
#include "reply/reply_fixture.h"
#include "support/menu_prompt.h"

namespace {

constexpr char kConfirm[] = "[y,n,H] -> ";
// The first header sz sends, ZRQINIT in hex: the sender is on the line.
constexpr char kSenderReady[] = "**\x18" "B00";
const std::string kMovedJoin = "comp.foo 3\nlocal.chat 2\n";

class RemoteTransferTest : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    WriteFile(dir / "caller/.keep", "");
  }
  void StartDoor() {
    ASSERT_TRUE(caller.Start({"/UJOE", "/P1", "/B19200", "Joe", "Caller"}, dir.path(), DoorEnv()));
    ASSERT_TRUE(caller.WaitFor(kMenuPrompt)) << caller.Received() << caller.LocalErrors();
  }
  // Asks for a QWK download and confirms it with the answer given.
  void ConfirmDownload(const char* answer = "y") {
    caller.Send("d");
    ASSERT_TRUE(caller.WaitFor(kConfirm, 15000)) << caller.Received() << LogLines();
    caller.Send(answer);
    ASSERT_TRUE(caller.WaitFor("Begin recieving compressed mail packet now...")) << caller.Received();
  }
  // A copy of what the door packed, taken by a tssend.bat of the test's own
  // before it hands over to the shipped one.
  void KeepWhatIsSent() {
    WriteFile(dir / "sent/.keep", "");
    AddProgram("tssend.bat", "cp \"${1%/*}\"/* " + (dir / "sent") + "/\nexec sh " + TESSARY_SOURCE_DIR +
                                 "/batch/tssend.bat \"$@\"\n");
  }

  PtyCaller caller;
};

TEST_F(RemoteTransferTest, ThePacketArrivesByZmodemAndThePointersMove) {
  KeepWhatIsSent();
  StartDoor();
  ConfirmDownload();
  CallerProgram rz({"rz", "-q"}, dir / "caller", caller.MasterFd());
  // rz's own end is not judged: when the door's sz loses its closing "OO" to
  // the flush it does on the pty, rz waits for it long after the file is whole.
  rz.Wait(15000);
  EXPECT_EQ(caller.WaitExit(), 0) << LogLines();
  ASSERT_EQ(ListDir(dir / "caller"), std::vector<std::string>{"TESTBBS.QWK"});
  std::string received = ReadFile(dir / "caller/TESTBBS.QWK").value_or("");
  EXPECT_EQ(received, ReadFile(dir / "sent/TESTBBS.QWK").value_or("<nothing packed>"));
  PacketCheckResult check = CheckPacket(Unzip(dir / "caller/TESTBBS.QWK", "unpacked"));
  EXPECT_TRUE(check.problems.empty()) << check.problems.front();
  EXPECT_EQ(check.headers.size(), 5u);
  EXPECT_EQ(Join(), kMovedJoin);
  EXPECT_TRUE(WorkDirsGone());
}

// The caller's program already has a file of the packet's name and will not
// overwrite it (rz -p): sz hears ZSKIP and ends with 0, but nothing arrived.
TEST_F(RemoteTransferTest, APacketTheCallerSkippedIsNotASuccessfulSend) {
  WriteFile(dir / "caller/TESTBBS.QWK", "an old packet");
  StartDoor();
  ConfirmDownload();
  CallerProgram refusing({"rz", "-q", "-p"}, dir / "caller", caller.MasterFd());
  // rz reads the line until it ends, so the door's texts are read from its
  // local screen.
  refusing.Wait(15000);
  EXPECT_EQ(caller.WaitExit(), 0) << LogLines();
  EXPECT_NE(caller.LocalScreen().find("Unsuccessful. Last read pointers *not* updated."), std::string::npos)
      << caller.LocalScreen();
  EXPECT_EQ(ReadFile(dir / "caller/TESTBBS.QWK"), "an old packet");
  EXPECT_EQ(Join(), join_before);
  EXPECT_FALSE(PathExists(dir / "waffle/user/JOE/JOIN.NEW"));
  // sz's report reaches the log through the child error file.
  EXPECT_NE(LogLines().find("skipped"), std::string::npos) << LogLines();

  // The next download sends the same messages again.
  std::remove((dir / "caller/TESTBBS.QWK").c_str());
  PtyCaller again;
  ASSERT_TRUE(again.Start({"/UJOE", "/P1", "/B19200", "Joe", "Caller"}, dir.path(), DoorEnv()));
  ASSERT_TRUE(again.WaitFor(kMenuPrompt)) << again.Received() << again.LocalErrors();
  again.Send("d");
  ASSERT_TRUE(again.WaitFor(kConfirm, 15000)) << again.Received() << LogLines();
  again.Send("y");
  CallerProgram rz({"rz", "-q"}, dir / "caller", again.MasterFd());
  rz.Wait(15000);
  EXPECT_EQ(again.WaitExit(), 0) << LogLines();
  PacketCheckResult check = CheckPacket(Unzip(dir / "caller/TESTBBS.QWK", "unpacked"));
  EXPECT_TRUE(check.problems.empty()) << check.problems.front();
  EXPECT_EQ(check.headers.size(), 5u);
  EXPECT_EQ(Join(), kMovedJoin);
}

// Enter at the question is "Hangup after": the door hangs up after the
// countdown and then ends as it does after any good download.
TEST_F(RemoteTransferTest, TheHangUpAfterTheDownloadIsAnOrderlyEnd) {
  StartDoor();
  ConfirmDownload("\r");
  CallerProgram rz({"rz", "-q"}, dir / "caller", caller.MasterFd());
  rz.Wait(15000);
  EXPECT_EQ(caller.WaitExit(40000), 0) << LogLines();
  EXPECT_NE(caller.LocalScreen().find("Press Esc to abort auto-logoff"), std::string::npos) << caller.LocalScreen();
  const std::string log = LogLines();
  EXPECT_EQ(log.find("! "), std::string::npos) << log;
  EXPECT_NE(log.find("\n+ User auto-logging off.\n+ User returning to Waffle\n+ "), std::string::npos) << log;
  EXPECT_NE(caller.LocalScreen().find("Returning to Waffle, please wait..."), std::string::npos);
  EXPECT_EQ(ListDir(dir / "caller"), std::vector<std::string>{"TESTBBS.QWK"});
  EXPECT_EQ(Join(), kMovedJoin);
  EXPECT_TRUE(WorkDirsGone());
}

// The caller's program gives up: ZMODEM's cancel, as a user pressing Ctrl-X
// in the terminal program sends it.
TEST_F(RemoteTransferTest, ACancelledTransferKeepsThePointers) {
  StartDoor();
  ConfirmDownload();
  ASSERT_TRUE(caller.WaitFor(kSenderReady, 8000)) << caller.Received();
  caller.Send(std::string(10, '\x18') + std::string(10, '\b'));
  ASSERT_TRUE(caller.WaitFor("Unsuccessful. Last read pointers *not* updated.\r\n", 15000))
      << caller.Received() << LogLines();
  EXPECT_EQ(caller.WaitExit(), 0);
  EXPECT_EQ(Join(), join_before);
  EXPECT_FALSE(PathExists(dir / "waffle/user/JOE/JOIN.NEW"));
  EXPECT_TRUE(WorkDirsGone());
  // The shipped tssend.bat keeps sz's own last lines, and the log says why.
  const std::string log = LogLines();
  const std::string failed = "! Transfer failed (tssend.bat exit code 1)\n";
  size_t at = log.find(failed);
  ASSERT_NE(at, std::string::npos) << log;
  std::string next = log.substr(at + failed.size(), log.find('\n', at + failed.size()) - at - failed.size());
  EXPECT_EQ(next.rfind("! ", 0), 0u) << log;
  EXPECT_GT(next.size(), 2u) << log;
}

TEST_F(RemoteTransferTest, HangingUpDuringTheTransferIsLostCarrier) {
  StartDoor();
  ConfirmDownload();
  ASSERT_TRUE(caller.WaitFor(kSenderReady, 8000)) << caller.Received();
  caller.HangUp();
  int code = caller.WaitExit();
  EXPECT_NE(code, -1);
  EXPECT_NE(code, 0);
  EXPECT_NE(LogLines().find("! Lost carrier\n"), std::string::npos) << LogLines();
  EXPECT_EQ(LogLines().find("+ User returning to Waffle"), std::string::npos);
  EXPECT_EQ(Join(), join_before);
  EXPECT_FALSE(WorkDirsGone());
}

class RemoteUploadTest : public RemoteTransferTest {
 protected:
  // Sends one file as the caller's upload; true when the door saw it arrive.
  void Upload(const std::string& name, const std::string& result) {
    caller.Send("u");
    ASSERT_TRUE(caller.WaitFor("Begin uploading reply packet (TESTBBS.REP or TESTBBS.TXT)..."));
    CallerProgram sz({"sz", "-q", name}, dir / "caller", caller.MasterFd());
    EXPECT_EQ(sz.Wait(15000), 0);
    ASSERT_TRUE(caller.WaitFor("\r" + result, 10000)) << caller.Received() << LogLines();
  }
};

// Readers name the packet in lower case and the messages file inside in upper
// case; both are found.
TEST_F(RemoteUploadTest, AReplyPacketIsReceivedAndImported) {
  AddRecordingHandOffs();
  Zip(dir / "caller/testbbs.rep",
      {{"TESTBBS.MSG", FirstBlock("TESTBBS") + ReplyHeader(' ', "1", "ALL", "Re: Foo", "2") +
                           TextBlocks("Replying from afar.\xE3")}});
  StartDoor();
  Upload("testbbs.rep", "Upload successful.");
  ASSERT_TRUE(caller.WaitFor(kMenuPrompt, 10000)) << caller.Received() << LogLines();
  caller.Send("q");
  EXPECT_EQ(caller.WaitExit(), 0);
  std::string recorded = Recorded();
  EXPECT_EQ(recorded.rfind("== rnews -v\n", 0), 0u) << recorded;
  EXPECT_NE(recorded.find("Newsgroups: comp.foo"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("Replying from afar."), std::string::npos) << recorded;
}

// The caller's reader sends a packet with a reply to an area the caller does
// not have, then, in the same call, the corrected packet under the same name:
// rz, which never overwrites, finds the work directory empty, and each reply
// is handed over once.
TEST_F(RemoteUploadTest, ABadAreaPacketThenTheCorrectedOneHandsEachReplyOverOnce) {
  AddRecordingHandOffs();
  // Three replies; the second goes to the area given.
  auto write_packet = [this](const std::string& second_area) {
    std::remove((dir / "caller/testbbs.rep").c_str());
    Zip(dir / "caller/testbbs.rep",
        {{"TESTBBS.MSG", FirstBlock("TESTBBS") + ReplyHeader(' ', "1", "ALL", "First", "2") + TextBlocks("one\xE3") +
                             ReplyHeader(' ', second_area, "ALL", "Second", "2") + TextBlocks("two\xE3") +
                             ReplyHeader(' ', "2", "ALL", "Third", "2") + TextBlocks("three\xE3")}});
  };
  // One upload: the line the import shows, its summary, and the menu again.
  auto upload = [this](const char* shown, const char* summary) {
    Upload("testbbs.rep", "Upload successful.");
    ASSERT_TRUE(caller.WaitFor(shown, 10000)) << caller.Received();
    ASSERT_TRUE(caller.WaitFor(summary, 10000)) << caller.Received();
    ASSERT_TRUE(caller.WaitFor(kMenuPrompt, 10000)) << caller.Received() << LogLines();
  };
  write_packet("77");
  StartDoor();
  upload("Couldn't match msg area! REP packet bad.",
         "Replies: 1 reply handed over, 0 duplicates skipped, 2 kept for the sysop, 0 skipped.\r\n");
  write_packet("1");
  upload("This reply was handed over before; the copy is skipped.\r\n",
         "Replies: 2 replies handed over, 1 duplicate skipped, 0 kept for the sysop, 0 skipped.\r\n");
  caller.Send("q");
  EXPECT_EQ(caller.WaitExit(), 0);

  std::string recorded = Recorded();
  for (const char* subject : {"Subject: First", "Subject: Second", "Subject: Third"}) {
    std::size_t at = recorded.find(subject);
    ASSERT_NE(at, std::string::npos) << subject << "\n" << recorded;
    EXPECT_EQ(recorded.find(subject, at + 1), std::string::npos) << subject << "\n" << recorded;
  }
  EXPECT_NE(LogLines().find("! Area 77 is not one of the caller's: 2 replies not imported, kept as "), std::string::npos)
      << LogLines();
}

TEST_F(RemoteUploadTest, ATextReplyIsReceivedAndHandedToNews) {
  AddRecordingHandOffs();
  WriteFile(dir / "caller/TESTBBS.TXT", "Newsgroups: comp.foo\nSubject: Plain reply\n\nTyped offline.\n");
  StartDoor();
  Upload("TESTBBS.TXT", "Upload successful.");
  ASSERT_TRUE(caller.WaitFor("Is this an Email message? (Yes or No) [y,N] -> ", 10000)) << caller.Received();
  caller.Send("n");
  ASSERT_TRUE(caller.WaitFor(kMenuPrompt, 10000)) << caller.Received() << LogLines();
  caller.Send("q");
  EXPECT_EQ(caller.WaitExit(), 0);
  EXPECT_NE(Recorded().find("Typed offline."), std::string::npos) << Recorded();
}

TEST_F(RemoteUploadTest, AWronglyNamedUploadIsRefused) {
  AddRecordingHandOffs();
  Zip(dir / "caller/replies.zip", {{"TESTBBS.MSG", FirstBlock("TESTBBS")}});
  StartDoor();
  Upload("replies.zip", "Upload unsuccessful.");
  ASSERT_TRUE(caller.WaitFor(kMenuPrompt, 10000)) << caller.Received();
  caller.Send("q");
  EXPECT_EQ(caller.WaitExit(), 0);
  EXPECT_EQ(Recorded(), "");
}

}  // namespace
