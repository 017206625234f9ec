// The shipped batch files check their arguments before they touch anything:
// a directory that is not one of the door's work directories (a command line
// cut short, a hand-written call gone wrong) is never packed, unpacked, sent
// from or received into.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Builds a small tree with work directories, neighbours that must survive and a real archive, then
// runs the shipped batch files on it through /bin/sh. ExpectUntouched compares the tree with what
// SetUp made, so a file added in one must be added in the other.
class BatchArgumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir / "SENTINEL", "parent");
    WriteFile(dir / "work/SENTINEL", "beside");
    WriteFile(dir / "work/sub/KEEP", "a directory beside");
    WriteFile(dir / "work/TMsgs1/MESSAGES.DAT", "messages");
    // The .keep files are there to create the directories; ListDir leaves out dot names, so these
    // directories count as empty below.
    WriteFile(dir / "work/TComp1/.keep", "");
    WriteFile(dir / "work/TScan1/.keep", "");
    WriteFile(dir / "work/TMsgs1.old/.keep", "");
    // A real reply archive, in the work directory and outside it.
    WriteFile(dir / "TESTBBS.MSG", "inside");
    // -j stores the file without its directory, so it unpacks as plain TESTBBS.MSG.
    ASSERT_EQ(RunProgram({"/usr/bin/zip", "-q", "-j", dir / "work/TComp1/TESTBBS.REP", dir / "TESTBBS.MSG"}, dir.path(),
                         {}, "", 20)
                  .exit_code,
              0);
    // The loose message goes away again, since ExpectUntouched allows only SENTINEL and work at
    // the top.
    std::remove((dir / "TESTBBS.MSG").c_str());
    // A copy of the good archive outside the work directories: when it is refused, its place is
    // the reason and not its contents.
    WriteFile(dir / "work/TESTBBS.REP", ReadFile(dir / "work/TComp1/TESTBBS.REP").value_or(""));
  }
  int RunBatch(const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/bin/sh", std::string(TESSARY_SOURCE_DIR) + "/batch/" + name};
    argv.insert(argv.end(), args.begin(), args.end());
    // The batch file runs in the temporary directory, so relative arguments such as work/TMsgs1
    // are found in this tree.
    return RunProgram(argv, dir.path(), {"FOSSIL_LINE=stdio"}, "", 20).exit_code;
  }
  // Nothing outside the work directories changed, nor the file to pack.
  void ExpectUntouched() {
    EXPECT_EQ(ReadFile(dir / "SENTINEL"), "parent");
    EXPECT_EQ(ReadFile(dir / "work/SENTINEL"), "beside");
    EXPECT_EQ(ReadFile(dir / "work/sub/KEEP"), "a directory beside");
    EXPECT_EQ(ReadFile(dir / "work/TMsgs1/MESSAGES.DAT"), "messages");
    // Whole listings are compared, so an added file fails as surely as a missing one. The order is
    // by byte value, with capitals before "sub".
    EXPECT_EQ(ListDir(dir / "work"),
              (std::vector<std::string>{"SENTINEL", "TComp1", "TESTBBS.REP", "TMsgs1", "TMsgs1.old", "TScan1", "sub"}));
    EXPECT_EQ(ListDir(dir / "work/TMsgs1"), std::vector<std::string>{"MESSAGES.DAT"});
    EXPECT_EQ(ListDir(dir / "work/TComp1"), std::vector<std::string>{"TESTBBS.REP"});
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"SENTINEL", "work"}));
  }

  ScopedTempDir dir;
};

struct OutsideCase {
  const char* name;
  const char* batch;
  std::vector<std::string> args;
};

class OutsideArgumentTest : public BatchArgumentsTest, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(OutsideArgumentTest, ArgumentsOutsideTheWorkDirectoriesChangeNothing) {
  // A refusal is exit code 1; the tree is checked too, since a batch file could fail after it had
  // already changed something.
  EXPECT_EQ(RunBatch(GetParam().batch, GetParam().args), 1);
  ExpectUntouched();
}

// Most cases pair one bad argument with good ones, so that the bad one alone must cause the
// refusal. The third-argument case has two good ones in front, and TMsgs1.old shows that a right
// beginning is not enough.
const OutsideCase kOutsideCases[] = {
    {"pack from the parent of the work directories", "tspack.bat", {"work/TComp1/TESTBBS.QWK", "work/*.*"}},
    {"pack from a name cut short", "tspack.bat", {"work/TComp1/TESTBBS.QWK", "work/TMs"}},
    {"pack from a directory without the pattern", "tspack.bat", {"work/TComp1/TESTBBS.QWK", "work/TMsgs1"}},
    {"pack into the parent", "tspack.bat", {"work/TESTBBS.QWK", "work/TMsgs1/*.*"}},
    {"pack a third argument", "tspack.bat", {"work/TComp1/TESTBBS.QWK", "work/TMsgs1/*.*", "work/*.*"}},
    {"pack from the root", "tspack.bat", {"work/TComp1/TESTBBS.QWK", "/*.*"}},
    {"unpack into the parent", "tsunpack.bat", {"work/TComp1/TESTBBS.REP", "work"}},
    {"unpack into a name with a dot", "tsunpack.bat", {"work/TComp1/TESTBBS.REP", "work/TMsgs1.old"}},
    {"unpack an archive from outside", "tsunpack.bat", {"work/TESTBBS.REP", "work/TMsgs1"}},
    {"send from the parent", "tssend.bat", {"work/*.*"}},
    {"send from a cut name", "tssend.bat", {"work/TCo"}},
    {"send a packet outside the work directories", "tssend.bat", {"work/TESTBBS.REP"}},
    {"receive into the parent", "tsrcv.bat", {"work"}},
    {"receive into a missing work directory", "tsrcv.bat", {"work/TComp2"}},
};

INSTANTIATE_TEST_SUITE_P(BatchArguments, OutsideArgumentTest, ::testing::ValuesIn(kOutsideCases), ByCaseName());

// The work directories are found in any letter case, with any node suffix.
TEST_F(BatchArgumentsTest, WorkDirectoriesInAnyLetterCaseArePackedAndUnpacked) {
  // Names in small letters and in capitals, both with the suffix NODE7 in place of a digit.
  WriteFile(dir / "work/tmsgsNODE7/MESSAGES.DAT", "messages");
  WriteFile(dir / "work/TCOMPNODE7/.keep", "");
  EXPECT_EQ(RunBatch("tspack.bat", {"work/TCOMPNODE7/TESTBBS.QWK", "work/tmsgsNODE7/*.*"}), 0);
  EXPECT_EQ(ListDir(dir / "work/TCOMPNODE7"), std::vector<std::string>{"TESTBBS.QWK"});
  // Packing moves the messages: they are gone from the source directory once the packet exists.
  EXPECT_TRUE(ListDir(dir / "work/tmsgsNODE7").empty());
  // The archive lies in the directory of one node and is unpacked into that of another; each
  // argument is accepted by itself, and the suffixes need not match.
  EXPECT_EQ(RunBatch("tsunpack.bat", {"work/TComp1/TESTBBS.REP", "work/tmsgsNODE7"}), 0);
  EXPECT_EQ(ReadFile(dir / "work/tmsgsNODE7/TESTBBS.MSG"), "inside");
  EXPECT_EQ(ReadFile(dir / "work/SENTINEL"), "beside");
}

}  // namespace
