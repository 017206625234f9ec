// One caller on two nodes at once: the second run is turned away before it
// touches the caller's directory, and the first run's download replaces the
// join file whole.
#include <gtest/gtest.h>

#include <string>

#include "faults/fault_fixture.h"

namespace {

constexpr char kToldText[] = "You are already using this door on another node.";

struct SecondRun {
  const char* name;
  // The second node's local keys: a quit, or a download of its own.
  const char* keys;
};

class TwoNodesTest : public FaultTest, public ::testing::WithParamInterface<SecondRun> {};

TEST_P(TwoNodesTest, TheSecondNodeIsTurnedAwayAndTheJoinFileIsTheFirstRunsNewOne) {
  MakeBoard(3, 5, 2);
  PtyCaller first;
  ASSERT_NO_FATAL_FAILURE(StartDownloadStoppedAtThePacker(first, {"/N1"}));

  ProcessResult second = RunProgram({TESSARY_BINARY, "/UJOE", "/P0", "/B19200", "/N2", "Joe"}, dir.path(), DoorEnv(),
                                    GetParam().keys, 20);
  EXPECT_EQ(second.exit_code, 1) << second.out << second.err;
  EXPECT_NE(second.out.find(kToldText), std::string::npos) << second.out;
  EXPECT_NE(LogLines().find("! User JOE is already using the door on another node (this is node \"2\", port 0)\n"
                            "+ User returning to Waffle\n"),
            std::string::npos)
      << LogLines();
  EXPECT_EQ(ReadFile(dir / "waffle/user/JOE/JOIN"), OldJoin());

  ASSERT_NO_FATAL_FAILURE(FinishStoppedDownload(first));
  EXPECT_EQ(ReadFile(dir / "waffle/user/JOE/JOIN"), NewJoin());
  EXPECT_FALSE(PathExists(dir / "waffle/user/JOE/JOIN.NEW"));
  ExpectNextRunWorks();
}

const SecondRun kSecondRuns[] = {
    {"QuittingAtOnce", "Q"},
    {"DownloadingToo", "DY"},
};

// Two callers given the same node would share one set of work directories:
// the second is turned away before it has made, emptied or removed any of
// them, and the first run's download goes on unharmed.
TEST_F(FaultTest, ASecondRunOnTheSameNodeIsTurnedAwayHavingTouchedNothing) {
  MakeBoard(3, 5, 2);
  WriteFile(dir / "waffle/user/SAM/JOIN", OldJoin());
  PtyCaller first;
  ASSERT_NO_FATAL_FAILURE(StartDownloadStoppedAtThePacker(first, {"/N1"}));
  WriteFile(dir / "tmp/TComp1/first-run.keep", "the first run's");
  const auto before = std::vector<std::vector<std::string>>{ListDir(dir / "tmp/TScan1"), ListDir(dir / "tmp/TMsgs1"),
                                                            ListDir(dir / "tmp/TComp1")};

  ProcessResult second =
      RunProgram({TESSARY_BINARY, "/USAM", "/P0", "/B19200", "/N1", "Sam"}, dir.path(), DoorEnv(), "DY", 20);
  EXPECT_EQ(second.exit_code, 1) << second.out << second.err;
  EXPECT_NE(second.out.find("This node is in use by another run of the door."), std::string::npos) << second.out;
  EXPECT_NE(LogLines().find("! Node \"1\" is in use by another run of the door"), std::string::npos) << LogLines();
  EXPECT_EQ((std::vector<std::vector<std::string>>{ListDir(dir / "tmp/TScan1"), ListDir(dir / "tmp/TMsgs1"),
                                                    ListDir(dir / "tmp/TComp1")}),
            before);
  EXPECT_EQ(ListDir(dir / "waffle/user/SAM"), std::vector<std::string>{"JOIN"});

  ASSERT_NO_FATAL_FAILURE(FinishStoppedDownload(first));
  EXPECT_EQ(ReadFile(dir / "waffle/user/JOE/JOIN"), NewJoin());
}

INSTANTIATE_TEST_SUITE_P(Faults, TwoNodesTest, ::testing::ValuesIn(kSecondRuns),
                         [](const ::testing::TestParamInfo<SecondRun>& param) { return std::string(param.param.name); });

}  // namespace
