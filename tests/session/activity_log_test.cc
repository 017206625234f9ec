/*
 * Checks what the log writer leaves behind: line ends, the closing pair of lines from Fatal, and
 * the wait for a log that another process holds. Each test points Session.LogFile below its own
 * directory and, where the run may end, makes the call through RunCatchingExit, which gives the
 * exit code or nothing. The file's text, console.errors and the count of open DOS files are then
 * compared. Waiting is measured on the installed clock, which one test swaps for its own.
 */
#include "base/activity_log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <regex>
#include <string>

#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/other_process.h"
#include "base/door_exit.h"
#include "base/door_session.h"
#include "test_support.h"

namespace {

class ActivityLogTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    Session.LogFile = dir / "logs/tessary.log";
    // Only there to bring logs/ into being: the door makes no directory for its log, as the
    // no-such-dir test shows.
    WriteFile(dir / "logs/keep", "");
  }
  std::string LogText() const { return ReadFile(dir / "logs/tessary.log").value_or("<no log>"); }
};

TEST_F(ActivityLogTest, EachTextBecomesLinesEndedByCrLf) {
  struct Case {
    std::vector<std::string> texts;
    std::string log;
  } cases[] = {
      {{"a", "b"}, "a\r\nb\r\n"},
      {{"\n\n+ Begin"}, "\r\n\r\n+ Begin\r\n"},
      {{"one\ntwo"}, "one\r\ntwo\r\n"},
      {{""}, "\r\n"},
  };
  for (const Case& c : cases) {
    std::remove(Session.LogFile.c_str());
    for (const std::string& text : c.texts) EXPECT_EQ(WriteLog(text), 0);
    EXPECT_EQ(LogText(), c.log);
  }
  // The log is appended to, never emptied.
  WriteLog("more");
  // The last case left one empty line, "\r\n", and the new text follows it.
  EXPECT_EQ(LogText(), "\r\nmore\r\n");
  EXPECT_EQ(DosOpenCount(), 0);
}

TEST_F(ActivityLogTest, FatalWritesThePairAndEndsWithTheErrorNumber) {
  struct Case {
    std::string message;
    int error_number;
  } cases[] = {
      {"! Lost carrier", EIO},
      {std::string(300, 'm'), ENOENT},
      {"nothing failed before", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::remove(Session.LogFile.c_str());
    console.errors.clear();
    // Left open on purpose: the count of zero at the end holds only if the ending run also closes
    // streams Fatal did not open.
    DosOpen(dir / "open-stream", "w");
    // Set last, since opening the stream above may change errno, and Fatal takes its number from
    // it.
    errno = c.error_number;
    std::optional<int> code = RunCatchingExit([&] { Fatal(c.message); });
    // With no error number the run still ends as a failure.
    EXPECT_EQ(code, c.error_number != 0 ? c.error_number : 1);
    std::smatch parts;
    std::string log = LogText();
    ASSERT_TRUE(std::regex_match(
        log, parts, std::regex(R"((! [^\r]*)\r\n! Error # (\d+) \(([^)]*)\) Dos Error # \d+ Heap (\d+) \((\d+)\)\r\n)")))
        << log;
    // The mark is added whatever the message holds: "! Lost carrier" is logged as "! ! Lost
    // carrier".
    EXPECT_EQ(parts[1].str(), "! " + c.message);
    EXPECT_EQ(parts[2].str(), std::to_string(c.error_number));
    EXPECT_EQ(parts[3].str(), std::strerror(c.error_number));
    EXPECT_LE(std::stoull(parts[5].str()), std::stoull(parts[4].str()));
    // The console gets the same two lines, each ended.
    EXPECT_EQ(console.errors, std::regex_replace(log, std::regex("\r\n"), "\n"));
    EXPECT_EQ(DosOpenCount(), 0);
  }
}

TEST_F(ActivityLogTest, ALogThatCannotBeOpenedEndsTheRunWithCodeOne) {
  Session.LogFile = dir / "no-such-dir/tessary.log";
  for (const std::function<void()>& body : std::initializer_list<std::function<void()>>{
           [] { WriteLog("+ line"); }, [] {
             // ENOENT would be the exit code if the log could be written; with no log, both calls
             // end with 1.
             errno = ENOENT;
             Fatal("Error opening X");
           }}) {
    console.errors.clear();
    EXPECT_EQ(RunCatchingExit(body), 1);
    EXPECT_EQ(console.errors, "Couldn't log! Aborting...");
  }
  EXPECT_FALSE(PathExists(dir / "no-such-dir"));
}

// A clock whose waiting is when another node's door finishes its line.
class ReleasingClock : public FakeClock {
 public:
  void Sleep(int ms) override {
    FakeClock::Sleep(ms);
    slept += ms;
    // Fires once: clearing holder keeps later sleeps from releasing again, and a negative
    // release_after never gets here.
    if (release_after >= 0 && slept >= release_after && holder) {
      holder->Release();
      holder = nullptr;
    }
  }
  OtherProcess* holder = nullptr;
  int release_after = -1;
  int slept = 0;
};

TEST_F(ActivityLogTest, AppendWaitsUpToTenSecondsForAnotherNodesDoor) {
  struct Case {
    const char* name;
    int released_after_ms;  // -1: the other door never lets go
    std::optional<int> exit_code;
  } cases[] = {
      {"held for an instant", 20, std::nullopt},
      {"held for a third of a second", 300, std::nullopt},
      {"held for eight seconds on a loaded machine", 8000, std::nullopt},
      {"held for good", -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(Session.LogFile.c_str());
    WriteFile(Session.LogFile.c_str(), "other node\r\n");
    console.errors.clear();
    ReleasingClock waits;
    ClockInstall(&waits);
    OtherProcess other(Session.LogFile.c_str(), "a+");
    ASSERT_TRUE(other.opened());
    waits.holder = &other;
    waits.release_after = c.released_after_ms;
    std::optional<int> code = RunCatchingExit([] { WriteLog("+ this node"); });
    // The fixture's clock goes back in before waits is destroyed at the end of this pass.
    ClockInstall(&clock);
    EXPECT_EQ(code, c.exit_code);
    if (c.exit_code) {
      EXPECT_EQ(console.errors, "Couldn't log! Aborting...");
      EXPECT_EQ(LogText(), "other node\r\n");
      // Gave up within the bound, after trying for a while.
      EXPECT_GE(waits.slept, 10000);
      EXPECT_LE(waits.slept, 10100);
    } else {
      EXPECT_EQ(LogText(), "other node\r\n+ this node\r\n");
      EXPECT_GE(waits.slept, c.released_after_ms);
      // Bounds the pause between tries: a log freed at 300 ms must be written before 400 ms have
      // been slept.
      EXPECT_LT(waits.slept, c.released_after_ms + 100);
    }
  }
}

}  // namespace
