// The real door program, run as Waffle runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "session/setting_table.h"
#include "test_support.h"

namespace {

const std::vector<std::string> kNoDoorSettings = {"TESSARY", "WAFFLE"};

TEST(DoorBinary, WithoutArgumentsItEndsThroughFatal) {
  ScopedTempDir dir;
  ProcessResult run = RunProgram({TESSARY_BINARY}, dir.path(), kNoDoorSettings, "");
  std::string log = ReadFile(dir / "TESSARY.LOG").value_or("<no log>");
  std::smatch numbers;
  ASSERT_TRUE(std::regex_match(
      log, numbers,
      std::regex(R"(! Specify username on command line! \(Use /\? for help\)\.\r\n)"
                 R"(! Error # (\d+) \([^)]*\) Dos Error # \d+ Heap \d+ \(\d+\)\r\n)")))
      << log;
  // The error number, or 1 when no library call had failed: never the 0 of a normal end.
  const int error_number = std::stoi(numbers[1].str());
  EXPECT_EQ(run.exit_code, error_number != 0 ? error_number : 1);
  EXPECT_EQ(run.err.rfind("! Specify username on command line!", 0), 0u) << run.err;
  EXPECT_EQ(run.err.back(), '\n') << run.err;
  EXPECT_EQ(run.out, "");
}

TEST(DoorBinary, HelpScreenGoesToStandardOutput) {
  ScopedTempDir dir;
  ProcessResult run = RunProgram({TESSARY_BINARY, "/?"}, dir.path(), kNoDoorSettings, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(^Tessary 1\.00r \(Heap: \d+\)\n)"))) << run.out;
  EXPECT_NE(run.out.find("\n/U: USERNAME: The user's id (/UJOES) Mandatory!\n"), std::string::npos);
  const std::string last = "\nSET TESSARY=CONFIGFILENAME Defaults to Tessary.Cfg\n";
  ASSERT_GT(run.out.size(), last.size());
  EXPECT_EQ(run.out.substr(run.out.size() - last.size()), last);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(ListDir(dir.path()).empty());  // no log for a help request
}

struct InformationCase {
  const char* name;
  const char* option;
  const char* first_line;
};

class InformationOptionTest : public ::testing::TestWithParam<InformationCase> {};

// --help and --version answer on the standard output, read no setting and
// leave no log, whatever TESSARY names.
TEST_P(InformationOptionTest, AnswersAndTouchesNoLog) {
  const InformationCase& c = GetParam();
  ScopedTempDir dir;
  ProcessResult run = RunProgram({TESSARY_BINARY, c.option}, dir.path(),
                                 {"TESSARY=" + (dir / "none.cfg"), "WAFFLE"}, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), c.first_line) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(ListDir(dir.path()).empty());
}

const InformationCase kInformationCases[] = {
    {"help", "--help",
     "Usage: tessary [REALNAME] /UUSERID [/PPORT] [/BBPS|/BLOCAL] [/TMINUTES] [/NNODE] [/D] [/L] [/A] [/SMODE]\n"},
    {"version", "--version", "Tessary 1.00r\n"},
};

INSTANTIATE_TEST_SUITE_P(DoorBinary, InformationOptionTest, ::testing::ValuesIn(kInformationCases),
                         [](const ::testing::TestParamInfo<InformationCase>& param) {
                           return std::string(param.param.name);
                         });

// Every setting is in the usage, with its line of help.
TEST(DoorBinary, TheUsageListsEverySetting) {
  ScopedTempDir dir;
  ProcessResult run = RunProgram({TESSARY_BINARY, "--help"}, dir.path(), kNoDoorSettings, "");
  for (const SettingRow& row : SettingTable()) {
    EXPECT_NE(run.out.find("\n  " + std::string(row.Name) + " "), std::string::npos) << row.Name;
    EXPECT_NE(run.out.find(std::string(row.Help)), std::string::npos) << row.Name;
  }
}

struct SampleRunCase {
  const char* name;
  std::string keys;
};

class SampleBoardRunTest : public ::testing::TestWithParam<SampleRunCase> {};

// The sample board as a local caller: whatever the menu does with the keys,
// the run logs its start, returns to Waffle and takes its work directories.
TEST_P(SampleBoardRunTest, SampleBoardRunsForALocalCaller) {
  const std::string& keys = GetParam().keys;
  ScopedTempDir dir;
  std::filesystem::copy(std::string(TESSARY_SOURCE_DIR) + "/sample", dir.path(),
                        std::filesystem::copy_options::recursive);
  ProcessResult run = RunProgram(
      {TESSARY_BINARY, "/UJOE", "/BLOCAL", "/T30", "Joe", "Sample"}, dir.path(),
      {"TESSARY=" + (dir / "tessary.cfg"), "WAFFLE=" + (dir / "waffle/system/static")}, keys);
  // Q is an orderly end; a keyboard that closes before any key ends the run
  // with code 1 and says so in the log.
  EXPECT_EQ(run.exit_code, keys.empty() ? 1 : 0) << run.err;
  std::string log = ReadFile(dir / "tessary.log").value_or("<no log>");
  EXPECT_EQ(log.find("! Local keyboard closed") != std::string::npos, keys.empty()) << log;
  EXPECT_TRUE(std::regex_search(
      log, std::regex("^\r\n\r\n\\+ Begin Tessary 1\\.00r .{37} \\(Heap: \\d+\\)\r\n"
                      "\\+ \\w{3}, \\d\\d \\w{3} \\d{4} \\(\\d\\d:\\d\\d:\\d\\d [AP]M\\)\r\n"
                      "\\+ User JOE online on port 0 at 9600 bps with 30 remaining\\.\r\n")))
      << log;
  EXPECT_NE(log.find("+ User returning to Waffle\r\n"), std::string::npos) << log;
  EXPECT_TRUE(ListDir(dir / "tmp").empty());
}

const SampleRunCase kSampleRunCases[] = {{"stdin closed", ""}, {"Q typed", "Q"}};

INSTANTIATE_TEST_SUITE_P(DoorBinary, SampleBoardRunTest, ::testing::ValuesIn(kSampleRunCases), ByCaseName());

}  // namespace
