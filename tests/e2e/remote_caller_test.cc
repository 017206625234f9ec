// The real door with a remote caller on a pseudo-terminal.
#include <gtest/gtest.h>

#include <string>

#include "e2e/pty_caller.h"
#include "support/menu_prompt.h"
#include "test_support.h"

namespace {

// Runs the real door against a pseudo-terminal: a test types menu keys, waits for the bytes they
// bring back, then looks at the exit code, the log and the work directories. Tests on the shared
// caller go through StartDoor first, as it returns once the menu prompt has arrived and keys can
// be typed. Tests that loop over several sessions make a PtyCaller for each pass instead. The log
// is read after WaitExit, when the door has written its last entries.
class RemoteCallerTest : public DoorTest {
 protected:
  // A failed assertion in here ends only this helper; the test body that called it goes on.
  void StartDoor(PtyCaller::Line line = PtyCaller::Line::kDevicePath) {
    ASSERT_TRUE(caller.Start({"/UJOE", "/P1", "/B2400", "Joe", "Caller"}, dir.path(), {}, line));
    ASSERT_TRUE(caller.WaitFor(kMenuPrompt)) << caller.Received() << caller.LocalErrors();
  }
  bool WorkDirsGone() { return ListDir(dir / "tmp").empty(); }
  // The log is DOS text; compared here with bare line feeds.
  std::string LogLines() {
    std::string log = Log(), out;
    for (char c : log)
      if (c != '\r') out += c;
    return out;
  }

  PtyCaller caller;
};

TEST_F(RemoteCallerTest, MenuArrivesWithLineEndsAndFormFeed) {
  StartDoor();
  const std::string& got = caller.Received();
  // The area list's opening screen comes first, then the menu.
  EXPECT_EQ(got.rfind("\f\r\nTessary 1.00r\r\n", 0), 0u) << got;
  EXPECT_NE(got.find("\f\r\nWelcome to Tessary 1.00r, JOE.\r\n"), std::string::npos) << got;
  EXPECT_NE(got.find("\r\nCommands: [D]ownload QWK Mail\r\n          [T]ext Download\r\n"), std::string::npos);
  EXPECT_NE(got.find("       Do [K]ill Email After Download\r\n"), std::string::npos);
  // A blank line sent properly is "\r\n\r\n", where a carriage return parts the two line feeds, so
  // "\n\n" can only come from a line end sent without one.
  EXPECT_EQ(got.find("\n\n"), std::string::npos) << "a bare line feed went out";
  // The work directories exist while the menu is up, which gives the check for their removal in
  // the quit tests its meaning.
  EXPECT_FALSE(WorkDirsGone());
  caller.Send("q");
  EXPECT_EQ(caller.WaitExit(), 0);
}

TEST_F(RemoteCallerTest, QuitLogsAndRemovesWorkDirsInEitherCase) {
  for (const char* key : {"q", "Q"}) {
    PtyCaller one;
    ASSERT_TRUE(one.Start({"/UJOE", "/P1", "Joe"}, dir.path(), {}));
    ASSERT_TRUE(one.WaitFor(kMenuPrompt));
    one.Send(key);
    ASSERT_TRUE(one.WaitFor("Q\r\n\r\n\r\nReturning to Waffle, please wait...\r\n")) << one.Received();
    EXPECT_EQ(one.WaitExit(), 0) << key;
    std::string log = LogLines();
    // Searched from the end, so that the second pass is judged by its own quit and not by an entry
    // of the first.
    std::size_t quit = log.rfind("+ Quit requested\n");
    ASSERT_NE(quit, std::string::npos) << log;
    EXPECT_NE(log.find("+ User returning to Waffle\n+ ", quit), std::string::npos ) << log;
    EXPECT_TRUE(WorkDirsGone()) << key;
  }
}

TEST_F(RemoteCallerTest, KRedrawsWithTheOtherWording) {
  StartDoor();
  caller.Send("k");
  ASSERT_TRUE(caller.WaitFor("Email WILL be deleted\r\n"));
  // The menu offers the opposite of the current setting: with deletion on, K is worded as the way
  // to turn it off.
  ASSERT_TRUE(caller.WaitFor("    Don't [K]ill Email After Download\r\n"));
  ASSERT_TRUE(caller.WaitFor(kMenuPrompt));
  caller.Send("K");
  ASSERT_TRUE(caller.WaitFor("Email WILL NOT be deleted\r\n"));
  ASSERT_TRUE(caller.WaitFor(kMenuPrompt));
  caller.Send("q");
  EXPECT_EQ(caller.WaitExit(), 0);
}

TEST_F(RemoteCallerTest, EnterChoosesTheQwkDownload) {
  StartDoor(PtyCaller::Line::kInheritedFd);
  caller.Send("\r");
  ASSERT_TRUE(caller.WaitFor("D\r\n"));
  // Waited for so that the log is complete when read; the exit code is not compared.
  caller.WaitExit();
  EXPECT_NE(LogLines().find("+ QWK mail download\n"), std::string::npos) << LogLines();
}

TEST_F(RemoteCallerTest, HPagesTheHelpFile) {
  std::string text;
  // Thirty lines make two pages: 1 to 22, then 23 to 30, with the question after each.
  for (int i = 1; i <= 30; ++i) text += "help line " + std::to_string(i) + "\n";
  WriteFile(dir / "tessary.hlp", text);
  WriteConfig("HelpFile=" + dir.path() + "/tessary.hlp\n");
  StartDoor();
  caller.Send("h");
  ASSERT_TRUE(caller.WaitFor("H\r\nhelp line 1\r\n"));
  ASSERT_TRUE(caller.WaitFor("help line 22\r\n[more (Y/n)?]"));
  EXPECT_EQ(caller.Received().find("help line 23"), std::string::npos);
  caller.Send(" ");
  // Each "\b \b" blanks one column, so the question is wiped before the next page is written.
  ASSERT_TRUE(caller.WaitFor("\b \b\b \b"));
  ASSERT_TRUE(caller.WaitFor("help line 30\r\n[more (Y/n)?]"));
  caller.Send("y");
  ASSERT_TRUE(caller.WaitFor(kMenuPrompt));
  caller.Send("q");
  EXPECT_EQ(caller.WaitExit(), 0);
  EXPECT_NE(LogLines().find("+ Help requested\n"), std::string::npos);
}

TEST_F(RemoteCallerTest, HangingUpAtTheMenuIsLostCarrier) {
  for (PtyCaller::Line line : {PtyCaller::Line::kDevicePath, PtyCaller::Line::kInheritedFd}) {
    PtyCaller one;
    ASSERT_TRUE(one.Start({"/UJOE", "/P1", "Joe"}, dir.path(), {}, line));
    ASSERT_TRUE(one.WaitFor(kMenuPrompt));
    one.HangUp();
    int code = one.WaitExit();
    EXPECT_NE(code, -1);
    EXPECT_NE(code, 0);
    EXPECT_NE(LogLines().find("! Lost carrier\n"), std::string::npos) << LogLines();
    // Unlike a quit, a lost line leaves no return entry in the log and keeps the work directories.
    EXPECT_EQ(LogLines().find("+ User returning to Waffle"), std::string::npos);
    EXPECT_FALSE(WorkDirsGone());
    // Removed so that the second pass can find "Lost carrier" only if its own session logged it.
    std::remove((dir / "tessary.log").c_str());
  }
}

TEST_F(RemoteCallerTest, CallerOnStandardInputAndOutputGetsTheWholeSession) {
  StartDoor(PtyCaller::Line::kStdio);
  // The match starts at the form feed, so the word "Welcome" begins 3 bytes in; searching again
  // from 10 bytes in skips it and finds only a second copy.
  std::size_t welcome = caller.Received().find("\f\r\nWelcome to Tessary 1.00r, JOE.\r\n");
  EXPECT_NE(welcome, std::string::npos) << caller.Received();
  caller.Send("Q");
  ASSERT_TRUE(caller.WaitFor("Returning to Waffle, please wait...\r\n"));
  EXPECT_EQ(caller.WaitExit(), 0);
  // Nothing reached the caller twice by way of the local screen.
  EXPECT_EQ(caller.Received().find("Welcome", welcome + 10), std::string::npos);
  EXPECT_EQ(caller.LocalScreen(), "");
}

TEST_F(RemoteCallerTest, CtrlKDuringOutputAborts) {
  StartDoor();
  // Any key redraws the menu; the Ctrl-K behind it is read by the first output.
  caller.Send("x\x0b");
  ASSERT_TRUE(caller.WaitFor("\r\n\r\nAborting Tessary and returning to Waffle."));
  // An abort by key is still an orderly end: exit code 0 and the work directories removed.
  EXPECT_EQ(caller.WaitExit(), 0);
  EXPECT_NE(LogLines().find("User aborted from Tessary.\n+ User returning to Waffle\n"), std::string::npos) << LogLines();
  EXPECT_TRUE(WorkDirsGone());
}

TEST_F(RemoteCallerTest, PortWithoutALineCannotBeOpened) {
  // FOSSIL gives a line to COM1 only, while /P2 asks for the second port.
  ProcessResult r = RunProgram({TESSARY_BINARY, "/UJOE", "/P2", "Joe"}, dir.path(),
                               {"FOSSIL=COM1=/dev/null"}, "");
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(LogLines().find("! Couldn't init comm port 2."), std::string::npos) << LogLines();
}

}  // namespace
