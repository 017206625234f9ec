#include <gtest/gtest.h>

#include "session/door_flow.h"

#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include "base/door_session.h"
#include "platform/system_log.h"
#include "session/session_support.h"
#include "test_support.h"

namespace {

class DoorFlowTest : public DoorTest {
 protected:
  // Splits at CR LF and drops the line ends. After the loop start lies behind the last line end,
  // so it equals the log's size unless text without a line end remains.
  static std::vector<std::string> Lines(const std::string& log) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(log.substr(start, end - start));
    }
    EXPECT_EQ(start, log.size()) << "the log ends in mid-line";
    return lines;
  }
};

TEST_F(DoorFlowTest, ARunBeginsWithItsThreeLines) {
  clock.Set(100000, 1);
  console.type_ahead = false;
  console.Type("Q");
  ASSERT_EQ(RunDoorWith({"/UJOE", "/T45", "/B2400", "Joe", "Sample"}), 0) << console.errors;
  std::vector<std::string> lines = Lines(Log());
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "");
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(\+ Begin Tessary 1\.00r .{37} \(Heap: \d+\))"))) << lines[2];
  EXPECT_EQ(lines[3], "+ Mon, 21 Dec 2026 (10:49:25 AM)");
  EXPECT_EQ(lines[4], "+ User JOE online on port 0 at 2400 bps with 45 remaining.");
  // The closing stamp equals the opening one because the test's clock is expected to stand still
  // during the run.
  EXPECT_EQ(lines.back(), "+ Mon, 21 Dec 2026 (10:49:25 AM)");
  // The door returned to Waffle and took its work directories with it.
  EXPECT_TRUE(ListDir(dir / "tmp").empty());
}

// What the door sent to the system log, level and text.
std::vector<std::pair<SystemLogLevel, std::string>> system_lines;

struct SystemLogCase {
  const char* name;
  std::string setting;  // an extra configuration line
  bool sent;
};

class SystemLogTest : public DoorFlowTest, public ::testing::WithParamInterface<SystemLogCase> {};

TEST_P(SystemLogTest, EveryLogLineAlsoGoesToTheSystemLogWithUserAndNode) {
  WriteConfig(GetParam().setting);
  system_lines.clear();
  SystemLogInstall([](SystemLogLevel level, std::string_view line) { system_lines.emplace_back(level, line); });
  console.type_ahead = false;
  console.Type("Q");
  ASSERT_EQ(RunDoorWith({"/UJOE", "/N7", "/T45", "/B2400", "Joe"}), 0) << console.errors;
  if (!GetParam().sent) {
    EXPECT_TRUE(system_lines.empty());
    return;
  }
  // One system line for each line of the file that is not empty, in order.
  std::vector<std::pair<SystemLogLevel, std::string>> expected;
  for (const std::string& line : Lines(Log())) {
    if (!line.empty()) expected.emplace_back(SystemLogLevel::kInfo, "JOE node 7: " + line);
  }
  EXPECT_EQ(system_lines, expected);
  EXPECT_NE(std::find(system_lines.begin(), system_lines.end(),
                      std::make_pair(SystemLogLevel::kInfo, std::string("JOE node 7: + Quit requested"))),
            system_lines.end());
}

const SystemLogCase kSystemLogCases[] = {
    {"by default", "", true},
    {"SystemLog=Yes", "SystemLog=Yes\n", true},
    {"SystemLog=No", "SystemLog=No\n", false},
};

INSTANTIATE_TEST_SUITE_P(DoorFlow, SystemLogTest, ::testing::ValuesIn(kSystemLogCases), ByCaseName());

TEST_F(DoorFlowTest, AFailureLineGoesToTheSystemLogAsAnError) {
  system_lines.clear();
  SystemLogInstall([](SystemLogLevel level, std::string_view line) { system_lines.emplace_back(level, line); });
  ASSERT_NE(RunDoorWith({"/UJOE", "/P1"}), 0);
  ASSERT_GE(system_lines.size(), 2u);
  EXPECT_EQ(system_lines[system_lines.size() - 2].first, SystemLogLevel::kError);
  EXPECT_EQ(system_lines[system_lines.size() - 2].second.rfind("JOE: ! Couldn't init comm port 1.", 0), 0u);
}

// A log that cannot be written: the line and the failure still reach the system log.
TEST_F(DoorFlowTest, ALogThatCannotBeWrittenIsToldToTheSystemLog) {
  WriteConfig("LogFile=" + (dir / "no-such-dir/tessary.log") + "\n");
  system_lines.clear();
  SystemLogInstall([](SystemLogLevel level, std::string_view line) { system_lines.emplace_back(level, line); });
  ASSERT_EQ(RunDoorWith({"/UJOE", "Joe"}), 1);
  ASSERT_GE(system_lines.size(), 2u);
  EXPECT_EQ(system_lines.back(),
            std::make_pair(SystemLogLevel::kError, "JOE: ! Couldn't log! Aborting... (" +
                                                       (dir / "no-such-dir/tessary.log") +
                                                       ": No such file or directory)"));
}

TEST_F(DoorFlowTest, DebugModeDumpsTheSettingsInTwentyThreeLines) {
  console.type_ahead = false;
  console.Type("Q");
  ASSERT_EQ(RunDoorWith({"/UJOE", "/D", "/N7", "Joe", "Sample"}), 0) << console.errors;
  std::vector<std::string> lines = Lines(Log());
  auto head = std::find(lines.begin(), lines.end(), "Files, variables, and stuff:");
  ASSERT_NE(head, lines.end());
  ASSERT_GT(lines.end() - head, 24);
  const std::string user = (dir / "waffle/user") + "\\JOE\\JOIN";  // joined as written
  const std::string tmp = Backslashed(dir / "tmp");
  const std::vector<std::string> expected = {
      user, user + ".TS", user + ".NEW", "", "Test Board", "Testville", "555-0100",
      "Jane Doe, Sysop", "TESTBBS", tmp + "\\TScan7", tmp + "\\TMsgs7", tmp + "\\TComp7",
      dir / "hold", dir / "tessary.log", dir / "tessary.cfg", "", "", "", "", "JOE",
      "Joe Sample", "%A (%W)", "7"};
  EXPECT_EQ(std::vector<std::string>(head + 1, head + 24), expected);
  // The scan list's path follows, once the work directories are the run's own.
  EXPECT_EQ(head[24], tmp + "\\TScan7\\TESSARY.SCN");
}

TEST_F(DoorFlowTest, AFatalErrorLeavesTheWorkDirectories) {
  ASSERT_NE(RunDoorWith({"/UJOE", "/P1"}), 0);
  std::vector<std::string> lines = Lines(Log());
  ASSERT_GE(lines.size(), 2u);
  // FOSSIL is not set here: the line says what names the port's line.
  EXPECT_EQ(lines[lines.size() - 2],
            "! Couldn't init comm port 1. (FOSSIL is not set; for example FOSSIL=\"COM1=/dev/ttyS0\", see docs/lines.md)");
  // The port is opened before the work directories or the caller's
  // directory are touched.
  EXPECT_TRUE(ListDir(dir / "tmp").empty());
  EXPECT_EQ(ListDir(dir / "waffle/user/JOE"), std::vector<std::string>{"JOIN"});
}

}  // namespace
