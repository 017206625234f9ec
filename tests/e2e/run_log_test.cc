// What the log tells a sysop about a run of the real door: the node, settings
// it ignored, what was packed, how the transfer ended and why packing failed,
// and an end by the host.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "e2e/pty_caller.h"
#include "support/menu_prompt.h"

namespace {

const std::vector<std::string> kLocal = {"/UJOE", "/BLOCAL", "Joe", "Caller"};
// The fixture's join file has LF line ends, and the new one keeps them.
const std::string kMovedJoin = "comp.foo 3\nlocal.chat 2\n";

class RunLogTest : public EndToEndTest {
 protected:
  void AppendConfig(const std::string& lines) {
    WriteFile(dir / "tessary.cfg", ReadFile(dir / "tessary.cfg").value_or("") + lines);
  }
};

TEST_F(RunLogTest, TheBeginBlockNamesTheNodeAndTheScanWhatWasPacked) {
  std::vector<std::string> args = kLocal;
  args.push_back("/N2");
  ProcessResult run = RunLocal(args, "DY");
  ASSERT_EQ(run.exit_code, 0) << run.err << LogLines();
  std::string log = LogLines();
  EXPECT_TRUE(std::regex_search(log, std::regex("\\+ User JOE online on port 0 at 9600 bps with 60 remaining\\.\n"
                                                "\\+ Node 2\n\\+ QWK mail download\n")))
      << log;
  std::smatch size;
  ASSERT_TRUE(std::regex_search(log, size, std::regex("\\+ Packed 5 messages from 3 areas into TESTBBS\\.QWK, "
                                                      "(\\d+) bytes\n")))
      << log;
  EXPECT_EQ(std::to_string(ReadFile(dir / "hold/TESTBBS.QWK").value_or("").size()), size[1].str());
  EXPECT_NE(log.find("+ Packet saved in " + dir.path() + "/hold\n"), std::string::npos) << log;
}

TEST_F(RunLogTest, WithoutANodeTheBeginBlockIsAsBefore) {
  ProcessResult run = RunLocal(kLocal, "Q");
  ASSERT_EQ(run.exit_code, 0) << run.err << LogLines();
  EXPECT_NE(LogLines().find("remaining.\n+ Quit requested\n"), std::string::npos) << LogLines();
}

// Lines that set nothing are named in the log with their line number; the
// sysop's notes (blank, "#", ";") are not.
TEST_F(RunLogTest, ConfigurationLinesThatSetNothingAreLogged) {
  AppendConfig("MaxMsgsPer = 30\n\n# a note\n  ; another\nScanDirectory=/tmp\nnonsense\x01\n");
  ProcessResult run = RunLocal(kLocal, "Q");
  ASSERT_EQ(run.exit_code, 0) << run.err << LogLines();
  std::string log = LogLines();
  std::string cfg = dir / "tessary.cfg";
  EXPECT_NE(log.find("remaining.\n"
                     "! Unknown setting MaxMsgsPer = 30 (line 16 of " + cfg + ")\n"
                     "! Unknown setting ScanDirectory=/tmp (line 20 of " + cfg + ")\n"
                     "! Unknown setting nonsense? (line 21 of " + cfg + ")\n"
                     "+ Quit requested\n"),
            std::string::npos)
      << log;
}

// A packer that fails: what its program said is in the log, behind "! ",
// ahead of the fatal line.
TEST_F(RunLogTest, WhyThePackerFailedIsCopiedIntoTheLog) {
  AddProgram("zip", "echo 'zip warning: first line' >&2\necho 'zip I/O error: No space left on device' >&2\nexit 15\n");
  ProcessResult run = RunLocal(kLocal, "DY");
  EXPECT_NE(run.exit_code, 0);
  EXPECT_NE(LogLines().find("! zip warning: first line\n"
                            "! zip I/O error: No space left on device\n"
                            "! ! Couldn't execute /c tspack.bat "),
            std::string::npos)
      << LogLines();
}

struct SendCase {
  const char* name;
  const char* program;  // file name on PATH before the shipped batch files
  const char* script;
  std::vector<std::string> log_lines;
  bool pointers_move;
};

void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }

class SendLogTest : public RunLogTest, public ::testing::WithParamInterface<SendCase> {};

// The shipped tssend.bat with a stand-in sz, or a tssend.bat of its own: the
// log says how the transfer ended, with the exit code, and only a good one
// moves the pointers.
TEST_P(SendLogTest, TheLogSaysHowTheTransferEnded) {
  const SendCase& c = GetParam();
  AddProgram(c.program, c.script);
  PtyCaller caller;
  ASSERT_TRUE(caller.Start({"/UJOE", "/P1", "/B19200", "Joe", "Caller"}, dir.path(), DoorEnv()));
  ASSERT_TRUE(caller.WaitFor(kMenuPrompt)) << caller.Received() << caller.LocalErrors();
  caller.Send("d");
  ASSERT_TRUE(caller.WaitFor("[y,n,H] -> ", 15000)) << caller.Received() << LogLines();
  caller.Send("y");
  EXPECT_EQ(caller.WaitExit(), 0) << LogLines();
  std::string log = LogLines();
  std::string expected;
  for (const std::string& line : c.log_lines) expected += line + "\n";
  EXPECT_NE(log.find(expected + "+ User returning to Waffle\n"), std::string::npos) << log;
  EXPECT_EQ(Join(), c.pointers_move ? kMovedJoin : join_before);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SendLogTest,
    ::testing::Values(
        SendCase{"SzSucceeds", "sz", "exit 0\n", {"+ Transfer completed (tssend.bat exit code 0)"}, true},
        SendCase{"SzFails",
                 "sz",
                 "echo 'sz: caller cancelled' >&2\nexit 3\n",
                 {"! Transfer failed (tssend.bat exit code 1)", "! sz: caller cancelled"},
                 false},
        // The packet is gone, but the sender says it failed: no good download.
        SendCase{"SenderRemovesThePacketButFails",
                 "tssend.bat",
                 "rm -f \"${1%/*}\"/*\nexit 2\n",
                 {"! Transfer failed (tssend.bat exit code 2)"},
                 false}),
    [](const ::testing::TestParamInfo<SendCase>& param) { return std::string(param.param.name); });

// The host stopping the door (SIGTERM) ends the run in order: logged, work
// directories gone, pointers left alone.
TEST_F(RunLogTest, SigtermFromTheHostEndsARemoteRunInOrder) {
  PtyCaller caller;
  ASSERT_TRUE(caller.Start({"/UJOE", "/P1", "/B19200", "Joe", "Caller"}, dir.path(), DoorEnv()));
  ASSERT_TRUE(caller.WaitFor(kMenuPrompt)) << caller.Received() << caller.LocalErrors();
  ASSERT_EQ(kill(caller.Pid(), SIGTERM), 0);
  EXPECT_EQ(caller.WaitExit(5000), 1);
  std::string log = LogLines();
  EXPECT_NE(log.find("! Ended by the host (SIGTERM)\n+ User returning to Waffle\n"), std::string::npos) << log;
  EXPECT_EQ(Join(), join_before);
  EXPECT_TRUE(WorkDirsGone());
}

// A local caller's door blocks reading the keyboard; SIGTERM ends that wait.
TEST_F(RunLogTest, SigtermEndsALocalDoorWaitingForAKey) {
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  std::string screen = dir / "screen.out";
  std::vector<std::string> env = DoorEnv();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(keys[0], 0);
    int out = open(screen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    close(keys[1]);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    unsetenv("COMSPEC");
    execl(TESSARY_BINARY, TESSARY_BINARY, "/UJOE", "/BLOCAL", "Joe", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(keys[0]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ReadFile(screen).value_or("").find(kMenuPrompt) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_NE(ReadFile(screen).value_or("").find(kMenuPrompt), std::string::npos);
  kill(pid, SIGTERM);
  int status = 0;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
       waitpid(pid, &status, WNOHANG) != pid;) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "the door did not end on SIGTERM";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  close(keys[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::string log = LogLines();
  EXPECT_NE(log.find("! Ended by the host (SIGTERM)\n+ User returning to Waffle\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("! Local keyboard closed"), std::string::npos) << log;
  EXPECT_TRUE(WorkDirsGone());
}

}  // namespace
