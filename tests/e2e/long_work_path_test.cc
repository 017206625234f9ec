// Work directories under long paths with /S1, which holds every command line
// to the 127 characters of DOS: a command line the cut would change is never
// run, so nothing beside the work directories or above them is packed,
// unpacked into or removed, whatever the path's length.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "reply/reply_fixture.h"

namespace {

class LongWorkPathTest : public EndToEndTest {
 protected:
  // The configured directory of the work directories, length characters long.
  std::string WorkBase(std::size_t length) {
    std::string base = dir / "w";
    base.append(length - base.size(), 'p');
    WriteConfig("QWKwelcome=" + (dir / "bulletins/welcome.txt") + "\nScanDir=" + base + "\nMsgDir=" + base +
                "\nCompDir=" + base + "\n");
    WriteFile(base + "/SENTINEL", "beside");
    WriteFile(base + "/sub/KEEP", "a directory beside");
    WriteFile(dir / "SENTINEL", "above");
    return base;
  }
  void ExpectSentinels(const std::string& base) {
    EXPECT_EQ(ReadFile(base + "/SENTINEL"), "beside");
    EXPECT_EQ(ReadFile(base + "/sub/KEEP"), "a directory beside");
    EXPECT_EQ(ReadFile(dir / "SENTINEL"), "above");
    // A refused pack ends the run through its fatal error, which leaves the
    // work directories; nothing else may appear.
    for (const std::string& name : ListDir(base)) {
      EXPECT_TRUE(name == "SENTINEL" || name == "sub" || name == "TScan" || name == "TMsgs" || name == "TComp") << name;
    }
  }
};

struct WorkRun {
  const char* what;
  const char* keys;
};

const WorkRun kWorkRuns[] = {{"QWK download", "DY"}, {"text download", "TY"}, {"reply upload", "UQ"}};

class LongWorkPathRunTest : public LongWorkPathTest,
                            public ::testing::WithParamInterface<std::tuple<std::size_t, WorkRun>> {};

TEST_P(LongWorkPathRunTest, NothingOutsideTheWorkDirectoriesIsTouched) {
  const auto& [length, run] = GetParam();
  if (dir.path().size() + 2 > 40) {
    GTEST_SKIP() << "temporary directory " << dir.path() << " is too long for a 40-character work path";
  }
  Zip(dir / "reply.rep", {{"TESTBBS.MSG", FirstBlock("TESTBBS")}});
  const std::string reply = ReadFile(dir / "reply.rep").value_or("");
  const std::string base = WorkBase(length);
  WriteFile(dir / "waffle/user/JOE/JOIN", join_before);
  WriteFile(dir / "hold/TESTBBS.REP", reply);
  std::remove((dir / "tessary.log").c_str());
  ProcessResult result = RunLocal({"/UJOE", "/P0", "/S1", "Joe"}, run.keys);
  const bool refused = LogLines().find("! Command line too long to run: /c ts") != std::string::npos;
  ExpectSentinels(base);
  if (refused) {
    EXPECT_EQ(Join(), join_before) << LogLines();
  } else if (run.keys[0] == 'D') {
    EXPECT_EQ(result.exit_code, 0) << LogLines() << result.err;
  }
  // Short enough, every step runs; long enough, every step is refused.
  if (length == 40) {
    EXPECT_FALSE(refused) << LogLines() << result.err;
  } else if (length == 80) {
    EXPECT_TRUE(refused) << LogLines() << result.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    LongWorkPath, LongWorkPathRunTest,
    ::testing::Combine(::testing::Values<std::size_t>(40, 50, 60, 70, 80), ::testing::ValuesIn(kWorkRuns)),
    [](const ::testing::TestParamInfo<std::tuple<std::size_t, WorkRun>>& param) {
      return CaseName(std::get<1>(param.param).what) + "Under" + std::to_string(std::get<0>(param.param)) +
             "Characters";
    });

}  // namespace
