#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "base/activity_log.h"
#include "base/door_session.h"
#include "base/program_runner.h"
#include "platform/dos_env.h"
#include "transfer/transfer_fixture.h"

namespace {

// The log is DOS text.
std::string DosText(std::string text) {
  for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.insert(at, "\r");
  return text;
}

class ProgramRunnerTest : public TransferTest {
 protected:
  // A stand-in interpreter that records its arguments, the swap-file names
  // present while it runs, and exits with 3.
  void UseRecordingInterpreter() {
    std::string script = dir / "record.sh";
    WriteFile(script,
              "#!/bin/sh\n"
              "printf '%s\\n' \"$#\" \"$0\" \"$1\" > '" + dir / "args" + "'\n"
              "ls '" + dir / "work/TScan" + "' > '" + dir / "during" + "'\n"
              "exit 3\n");
    chmod(script.c_str(), 0755);
    DosSetEnv("COMSPEC", script);
  }
};

std::string SwapModeName(const ::testing::TestParamInfo<int16_t>& param) {
  return "SwapMode" + std::to_string(param.param);
}

struct TailCase {
  const char* name;
  int16_t swap_mode;
  std::string tail;
  std::string reaches_child;
};

class TailTest : public ProgramRunnerTest, public ::testing::WithParamInterface<TailCase> {};

TEST_P(TailTest, EverySwapModeHandsTheTailToTheInterpreterAsOneArgument) {
  const TailCase& c = GetParam();
  UseRecordingInterpreter();
  Session.SwapMode = c.swap_mode;
  EXPECT_EQ(RunCommand(c.tail), 3);
  EXPECT_EQ(ReadFile(dir / "args"), "1\n" + dir / "record.sh\n" + c.reaches_child + "\n");
  std::string during = ReadFile(dir / "during").value_or("");
  EXPECT_EQ(during.substr(0, 2), "TS") << "a swap-file name is held while the child runs";
  EXPECT_EQ(ListDir(dir / "work/TScan"), std::vector<std::string>{}) << "and given back after";
  EXPECT_EQ(Log(), "") << "nothing is logged without /D";
}

// An import runs a program a reply: under a hold they all run with the name
// the first one took, and it is given back when the hold ends, also when a
// Fatal ends the run in between.
TEST_F(ProgramRunnerTest, UnderAHoldEveryChildRunsWithOneSwapFileNameGivenBackAtItsEnd) {
  UseRecordingInterpreter();
  std::vector<std::string> during;
  {
    SwapFileHold swap_file;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(RunCommand("/c tsrcv.bat C:\\TComp"), 3);
      during.push_back(ReadFile(dir / "during").value_or(""));
      EXPECT_EQ(ListDir(dir / "work/TScan").size(), 1u) << "the name stays taken between them";
    }
  }
  EXPECT_EQ(during[0].substr(0, 2), "TS");
  EXPECT_EQ(during[1], during[0]);
  EXPECT_EQ(during[2], during[0]);
  EXPECT_EQ(ListDir(dir / "work/TScan"), std::vector<std::string>{});
  std::optional<int> exit_code = Run([] {
    SwapFileHold swap_file;
    RunCommand("/c tsrcv.bat C:\\TComp");
    Fatal("! Can't open file");
  });
  EXPECT_TRUE(exit_code.has_value());
  EXPECT_EQ(ListDir(dir / "work/TScan"), std::vector<std::string>{});
  EXPECT_EQ(RunCommand("/c tsrcv.bat C:\\TComp"), 3);
  EXPECT_EQ(ReadFile(dir / "during").value_or("").substr(0, 2), "TS") << "without a hold, a name of its own";
  EXPECT_EQ(ListDir(dir / "work/TScan"), std::vector<std::string>{});
}

const std::string kLongTail = "/c tspack.bat " + std::string(150, 'x');

const TailCase kTailCases[] = {
    {"spawn kit", 0, "/c tsrcv.bat C:\\TComp", "/c tsrcv.bat C:\\TComp"},
    {"swapper", 1, "/c tsrcv.bat C:\\TComp", "/c tsrcv.bat C:\\TComp"},
    {"swap mode 2 with a redirection", 2, "/C RNews.Exe -v < x\\tessary.rnw", "/C RNews.Exe -v < x\\tessary.rnw"},
    {"swap mode 3", 3, "/c tssend.bat a b", "/c tssend.bat a b"},
    {"spawn kit with a long tail", 0, kLongTail, kLongTail},
};

INSTANTIATE_TEST_SUITE_P(ProgramRunner, TailTest, ::testing::ValuesIn(kTailCases), ByCaseName());

// /S1 holds a command line to the 127 characters of DOS: a longer one is not
// run at all, since the cut would leave another command.
TEST_F(ProgramRunnerTest, ATailTheSwapperWouldCutIsNotRun) {
  UseRecordingInterpreter();
  Session.SwapMode = 1;
  const std::string fits = "/c tspack.bat " + std::string(113, 'x');
  ASSERT_EQ(fits.size(), 127u);
  EXPECT_EQ(RunCommand(fits), 3);
  EXPECT_EQ(ReadFile(dir / "args"), "1\n" + dir / "record.sh\n" + fits + "\n");
  std::remove((dir / "args").c_str());
  const std::string cut = fits + "y";
  EXPECT_EQ(RunCommand(cut), -1);
  EXPECT_FALSE(PathExists(dir / "args"));
  EXPECT_EQ(Log(), DosText("! Command line too long to run: " + cut + "\n"));
}

TEST_F(ProgramRunnerTest, DebugLogsTheTailUnchangedBeforeTheChild) {
  UseRecordingInterpreter();
  Session.Debug = 1;
  RunCommand("/c tspack.bat a\\b.QWK c\\*.*");
  EXPECT_EQ(Log(), DosText("/c tspack.bat a\\b.QWK c\\*.*\n"));
}

struct FailedStartCase {
  const char* name;
  std::string comspec;  ///< in the board's directory
  int dos_error;
  std::string message;
};

class FailedStartTest : public ProgramRunnerTest, public ::testing::WithParamInterface<FailedStartCase> {};

TEST_P(FailedStartTest, FailedStartWithTheSwapperEndsTheRunWithTheDosError) {
  const FailedStartCase& c = GetParam();
  WriteFile(dir / "not-executable", "#!/bin/sh\n");
  WriteFile(dir / "garbage", std::string("\x7f" "ELF\x01\x01 not a program"));
  chmod((dir / "garbage").c_str(), 0755);
  mkdir((dir / "a-directory").c_str(), 0755);
  Session.SwapMode = 1;
  DosSetEnv("COMSPEC", dir / c.comspec);
  std::optional<int> exit_code = Run([] { RunCommand("/c tspack.bat"); });
  ASSERT_TRUE(exit_code.has_value());
  EXPECT_NE(*exit_code, 0);
  std::string expected =
      DosText("! DOS EXEC call failed. Error is " + std::to_string(c.dos_error) + ": \n! " + c.message);
  EXPECT_EQ(Log().substr(0, expected.size()), expected);
  EXPECT_EQ(ListDir(dir / "work/TScan"), std::vector<std::string>{});
}

const FailedStartCase kFailedStartCases[] = {
    {"missing", "missing", 2, "! Program file not found.\n"},
    {"not executable", "not-executable", 5, "! Access to program file denied.\n"},
    {"a directory", "a-directory", 5, "! Access to program file denied.\n"},
    {"garbage", "garbage", 11, "! Bad format.\n"},
};

INSTANTIATE_TEST_SUITE_P(ProgramRunner, FailedStartTest, ::testing::ValuesIn(kFailedStartCases), ByCaseName());

TEST_F(ProgramRunnerTest, AnEnvironmentTooLargeForTheChildIsABadEnvironment) {
  UseRecordingInterpreter();
  DosSetEnv("TESSARY_HUGE", std::string(200000, 'e'));
  Session.SwapMode = 1;
  std::optional<int> exit_code = Run([] { RunCommand("/c tspack.bat"); });
  DosSetEnv("TESSARY_HUGE", std::nullopt);
  ASSERT_TRUE(exit_code.has_value());
  EXPECT_NE(Log().find(DosText("Error is 10: \n! ! Bad environment.\n")), std::string::npos) << Log();
}

class SpawnKitStartTest : public ProgramRunnerTest, public ::testing::WithParamInterface<int16_t> {};

TEST_P(SpawnKitStartTest, FailedStartWithTheSpawnKitIsSilent) {
  DosSetEnv("COMSPEC", dir / "missing");
  Session.SwapMode = GetParam();
  std::optional<int> exit_code = Run([] { EXPECT_EQ(RunCommand("/c tspack.bat"), -1); });
  EXPECT_FALSE(exit_code.has_value());
  EXPECT_EQ(Log(), "");
}

INSTANTIATE_TEST_SUITE_P(ProgramRunner, SpawnKitStartTest, ::testing::Values<int16_t>(0, 2), SwapModeName);

class DefaultInterpreterTest : public ProgramRunnerTest, public ::testing::WithParamInterface<int16_t> {};

TEST_P(DefaultInterpreterTest, WithoutComspecTheInterpreterBesideTheDoorRuns) {
  WriteFile(dir / "exit5.bat", "exit 5\n");
  Session.SwapMode = GetParam();
  EXPECT_EQ(RunCommand("/c EXIT5.BAT"), 5);
}

INSTANTIATE_TEST_SUITE_P(ProgramRunner, DefaultInterpreterTest, ::testing::Values<int16_t>(0, 1), SwapModeName);

// Alive and not only waiting to be reaped (an orphan's parent may never reap).
bool Running(int pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat").value_or("");
  std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// A process sent SIGKILL dies when the kernel next runs it, which on a loaded
// machine can be a little after the signal: wait for that, a bounded while.
bool RunningAfterItsKill(int pid) {
  for (int waited = 0; waited < 5000 && Running(pid); waited += 10) usleep(10000);
  return Running(pid);
}

// A child may run for the caller's time left and the grace after it; then it
// is ended with everything it started. Each reading of the clock here moves
// it a second on, so the bound comes in a few real waits.
class OutOfTimeTest : public ProgramRunnerTest, public ::testing::WithParamInterface<int16_t> {};

TEST_P(OutOfTimeTest, AChildPastTheCallersTimeIsEndedWithItsWholeGroup) {
  const std::string pids = dir / "pids";
  WriteFile(dir / "hold.bat", "sleep 60 &\necho $! > '" + pids + "'\nsleep 60\necho done > '" + dir / "done" + "'\n");
  Session.SwapMode = GetParam();
  Session.MinutesAllowed = 1;
  Session.ProgramGrace = 5;
  // Each reading moves the clock 200 ms, while each wait of the runner takes
  // real time too: the child has a few real seconds to start its own child
  // before its time is up, even on a loaded machine.
  clock.Set(1000000, 200);
  Session.StartClock = static_cast<int32_t>(clock.Now() - 50000);  // 10 s of the caller's time left
  WriteFile(dir / "tessary.log", "");
  int64_t started = clock.Now();
  int16_t code = RunCommand("/c HOLD.BAT");
  EXPECT_TRUE(ProgramRanOutOfTime());
  EXPECT_NE(code, 0);
  // Ended at 10 s + 5 s, give or take the readings of one wait.
  EXPECT_GE(clock.Now() - started, 15000);
  EXPECT_LE(clock.Now() - started, 25000);
  EXPECT_FALSE(PathExists(dir / "done"));
  std::string grandchild = ReadFile(pids).value_or("");
  ASSERT_FALSE(grandchild.empty());
  EXPECT_FALSE(RunningAfterItsKill(std::stoi(grandchild))) << "the program the child started ran on";
  EXPECT_EQ(Log(), DosText("! Out of time, ended: /c HOLD.BAT\n"));
  // A child that ends in time says nothing of time.
  WriteFile(dir / "exit5.bat", "exit 5\n");
  EXPECT_EQ(RunCommand("/c EXIT5.BAT"), 5);
  EXPECT_FALSE(ProgramRanOutOfTime());
}

INSTANTIATE_TEST_SUITE_P(ProgramRunner, OutOfTimeTest, ::testing::Values<int16_t>(0, 1), SwapModeName);

}  // namespace
