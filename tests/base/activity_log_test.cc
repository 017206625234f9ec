/*
 * Tests the activity log against real files in the test directory: how texts become lines, what
 * Fatal writes and returns, and what happens when the log can't be opened or another process holds
 * it. The groups share a fixture that points Session.LogFile at a log that does not exist yet, and
 * each group runs one body over a table of cases. Runs that may end the program go through
 * RunCatchingExit, which hands back the exit code, or no value when the body simply returned.
 */
#include "base/activity_log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <regex>
#include <string>

#include "base/door_exit.h"
#include "base/door_session.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/other_process.h"
#include "test_support.h"

namespace {

class ActivityLogTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    Session.LogFile = dir / "logs/tessary.log";
    // Puts a file into the logs directory so that the directory is there while the log itself is
    // not; the first write has to create it.
    WriteFile(dir / "logs/keep", "");
  }
  // A missing log reads as "<no log>", so it can't be mistaken for an empty one.
  std::string LogText() const { return ReadFile(dir / "logs/tessary.log").value_or("<no log>"); }
};

// The texts are written one call at a time, and log is the exact content expected afterwards,
// bytes and line ends included.
struct LinesCase {
  const char* name;
  std::vector<std::string> texts;
  std::string log;
};

class LogLinesTest : public ActivityLogTest, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(LogLinesTest, EachTextBecomesLinesEndedByCrLf) {
  const LinesCase& c = GetParam();
  for (const std::string& text : c.texts) EXPECT_EQ(WriteLog(text), 0);
  EXPECT_EQ(LogText(), c.log);
  // The log is appended to, never emptied.
  WriteLog("more");
  EXPECT_EQ(LogText(), c.log + "more\r\n");
  // No stream may stay open between two log lines.
  EXPECT_EQ(DosOpenCount(), 0);
}

const LinesCase kLinesCases[] = {
    {"two texts", {"a", "b"}, "a\r\nb\r\n"},
    {"leading line ends", {"\n\n+ Begin"}, "\r\n\r\n+ Begin\r\n"},
    {"a line end inside", {"one\ntwo"}, "one\r\ntwo\r\n"},
    {"an empty text", {""}, "\r\n"},
};

INSTANTIATE_TEST_SUITE_P(ActivityLog, LogLinesTest, ::testing::ValuesIn(kLinesCases), ByCaseName());

struct FatalCase {
  const char* name;
  std::string message;
  int error_number;
};

class FatalPairTest : public ActivityLogTest, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(FatalPairTest, FatalWritesThePairAndEndsWithTheErrorNumber) {
  const FatalCase& c = GetParam();
  // Left open on purpose: the open count of 0 at the end shows that ending the run closes streams
  // that others opened.
  DosOpen(dir / "open-stream", "w");
  // Set after the open above, which could change errno itself, and right before Fatal reads it.
  errno = c.error_number;
  std::optional<int> code = RunCatchingExit([&] { Fatal(c.message); });
  // With no error number the run still ends as a failure.
  EXPECT_EQ(code, c.error_number != 0 ? c.error_number : 1);
  std::smatch parts;
  std::string log = LogText();
  // The groups are the message line, the error number, its text, and the two heap figures. An
  // assertion, because the checks below read the groups and mean nothing without a match.
  ASSERT_TRUE(std::regex_match(
      log, parts, std::regex(R"((! [^\r]*)\r\n! Error # (\d+) \(([^)]*)\) Dos Error # \d+ Heap (\d+) \((\d+)\)\r\n)")))
      << log;
  // Fatal adds its own "! " even when the message has one: "! Lost carrier" is logged as "! ! Lost
  // carrier".
  EXPECT_EQ(parts[1].str(), "! " + c.message);
  EXPECT_EQ(parts[2].str(), std::to_string(c.error_number));
  EXPECT_EQ(parts[3].str(), std::strerror(c.error_number));
  EXPECT_LE(std::stoull(parts[5].str()), std::stoull(parts[4].str()));
  // The console gets the same two lines, each ended.
  EXPECT_EQ(console.errors, std::regex_replace(log, std::regex("\r\n"), "\n"));
  EXPECT_EQ(DosOpenCount(), 0);
}

const FatalCase kFatalCases[] = {
    {"lost carrier", "! Lost carrier", EIO},
    {"a message longer than a line", std::string(300, 'm'), ENOENT},
    {"no error number", "nothing failed before", 0},
};

INSTANTIATE_TEST_SUITE_P(ActivityLog, FatalPairTest, ::testing::ValuesIn(kFatalCases), ByCaseName());

struct UnopenableCase {
  const char* name;
  std::function<void()> body;
};

class UnopenableLogTest : public ActivityLogTest, public ::testing::WithParamInterface<UnopenableCase> {};

TEST_P(UnopenableLogTest, ALogThatCannotBeOpenedEndsTheRunWithCodeOne) {
  // The directory is missing, so opening fails at once; the last check shows that the log code
  // does not create it.
  Session.LogFile = dir / "no-such-dir/tessary.log";
  EXPECT_EQ(RunCatchingExit(GetParam().body), 1);
  EXPECT_EQ(console.errors,
            "Couldn't log! Aborting... (" + (dir / "no-such-dir/tessary.log") + ": No such file or directory)\n");
  EXPECT_FALSE(PathExists(dir / "no-such-dir"));
}

const UnopenableCase kUnopenableCases[] = {
    {"a log line", [] { WriteLog("+ line"); }},
    {"a fatal error",
     [] {
       // ENOENT is 2, yet the test expects 1: the failure to open the log decides the exit code,
       // not the error that was being reported.
       errno = ENOENT;
       Fatal("Error opening X");
     }},
};

INSTANTIATE_TEST_SUITE_P(ActivityLog, UnopenableLogTest, ::testing::ValuesIn(kUnopenableCases), ByCaseName());

// A clock whose waiting is when another node's door finishes its line.
class ReleasingClock : public FakeClock {
 public:
  void Sleep(int ms) override {
    FakeClock::Sleep(ms);
    slept += ms;
    // Lets go once, in the first sleep that brings the total to release_after or beyond. The
    // holder is then cleared, so later sleeps only add up.
    if (release_after >= 0 && slept >= release_after && holder) {
      holder->Release();
      holder = nullptr;
    }
  }
  OtherProcess* holder = nullptr;
  int release_after = -1;
  int slept = 0;
};

struct HeldCase {
  const char* name;
  int released_after_ms;  // -1: the other door never lets go
  // No value means that the line was written and the run went on.
  std::optional<int> exit_code;
};

class HeldLogTest : public ActivityLogTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldLogTest, AppendWaitsUpToTenSecondsForAnotherNodesDoor) {
  const HeldCase& c = GetParam();
  // The earlier content shows both that a late write lands after the other node's line and that a
  // failed one leaves the file alone.
  WriteFile(Session.LogFile.c_str(), "other node\r\n");
  ReleasingClock waits;
  // No real time passes: the waits go to this clock, which counts them. The fixture's clock is put
  // back before the checks, as this one lives only as long as the test body.
  ClockInstall(&waits);
  OtherProcess other(Session.LogFile.c_str(), "a+");
  ASSERT_TRUE(other.opened());
  waits.holder = &other;
  waits.release_after = c.released_after_ms;
  std::optional<int> code = RunCatchingExit([] { WriteLog("+ this node"); });
  ClockInstall(&clock);
  EXPECT_EQ(code, c.exit_code);
  if (c.exit_code) {
    EXPECT_EQ(console.errors, "Couldn't log! Aborting... (" + std::string(Session.LogFile.view()) + ": " +
                                  std::strerror(EACCES) + ")\n");
    EXPECT_EQ(LogText(), "other node\r\n");
    // Gave up within the bound, after trying for a while.
    EXPECT_GE(waits.slept, 10000);
    EXPECT_LE(waits.slept, 10100);
  } else {
    EXPECT_EQ(LogText(), "other node\r\n+ this node\r\n");
    EXPECT_GE(waits.slept, c.released_after_ms);
    // With a release after 300 ms the total must lie from 300 to 399, so the log has to be tried
    // again soon after it comes free.
    EXPECT_LT(waits.slept, c.released_after_ms + 100);
  }
}

// The longest hold that must still succeed, 8000 ms, lies below the ten-second limit; -1 runs into
// it.
const HeldCase kHeldCases[] = {
    {"held for an instant", 20, std::nullopt},
    {"held for a third of a second", 300, std::nullopt},
    {"held for eight seconds on a loaded machine", 8000, std::nullopt},
    {"held for good", -1, 1},
};

INSTANTIATE_TEST_SUITE_P(ActivityLog, HeldLogTest, ::testing::ValuesIn(kHeldCases), ByCaseName());

}  // namespace
