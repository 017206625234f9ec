/*
 * Checks how the join file is rewritten after a scan and what becomes of it and of the email when
 * a download is confirmed, refused or spoiled. ScanBoard does a whole scan and closes the streams,
 * which leaves JOIN.NEW on the disk beside JOIN. ReplaceJoinFile then puts the new file in place
 * of the old one and DiscardNewJoinFile drops it. RemoveReadEmail acts only after a replacement,
 * so the order of these calls matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "message_base_fixture.h"
#include "waffle/area_scan.h"
#include "waffle/join_file.h"
#include "waffle/scan_list.h"

namespace {

class JoinFileTest : public MessageBaseTest {
 protected:
  /// comp.foo (101..103 new past 100), comp.bar (nothing new past 50), a.gone
  /// left out of packets; email 1..3 with one cut off by the area limit.
  void ScanBoard(const std::string& join) {
    // Two per area packs JOE.1 and JOE.2 and leaves JOE.3, which later tests look for.
    Session.MaxMsgsPer = 2;
    WriteFile(dir / "waffle/system/forums",
              "DEFAULT /dir=" + dir.path() + "/news\ncomp.foo /qn=foo\ncomp.bar\na.gone /qn=*no*\n");
    WriteFile(dir / "waffle/user/JOE/JOIN", join);
    WriteMessages("comp/foo", {"100", "101", "102"});
    WriteMessages("comp/bar", {"49", "50"});
    for (const char* n : {"1", "2", "3"}) WriteFile(dir / ("waffle/user/JOE/JOE." + std::string(n)), "mail");
    OpenStreams();
    BuildScanList();
    ScanAreas();
    // Until the streams are closed, lines for JOIN.NEW may still sit in a buffer.
    CloseAllStreams();
  }
};

TEST_F(JoinFileTest, NewJoinFileHoldsEveryLineWithItsPointer) {
  const std::string long_pointer = "123456789012345 extra";
  // Lines of scanned areas come first in the order of the forums file, each with its repeats; the
  // rest follow unchanged in the order of JOIN, and the blank line is gone. Both comp.foo lines
  // end at 102, which shows that the first, 100, was the pointer used: starting from 1 with two
  // messages allowed would have stopped at 101.
  ScanBoard("Comp.Foo 100\nold.group 77\n\ncomp.bar 50\na.gone 3\ncomp.foo 1\nbare.name\nlong.one " +
            long_pointer + "\ncomp.bar 12 x");
  EXPECT_EQ(ReadFile(dir / "waffle/user/JOE/JOIN.NEW"),
            "Comp.Foo 102\ncomp.foo 102\ncomp.bar 50\ncomp.bar 50\n"
            "old.group 77\na.gone 3\nbare.name\nlong.one " + long_pointer + "\n");
}

struct LineEndCase {
  const char* name;
  std::string join;
  std::string new_join;
};

class JoinFileLineEndTest : public JoinFileTest, public ::testing::WithParamInterface<LineEndCase> {};

// The new join file keeps the line ends of the one read, so that a board
// whose join files end their lines with LF keeps them so.
TEST_P(JoinFileLineEndTest, NewJoinFileKeepsTheJoinFilesLineEnds) {
  ScanBoard(GetParam().join);
  EXPECT_EQ(ReadFile(dir / "waffle/user/JOE/JOIN.NEW"), GetParam().new_join);
}

// With no line end to go by, the new file gets CR LF.
const LineEndCase kLineEndCases[] = {
    {"LF", "comp.foo 100\ncomp.bar 50\n", "comp.foo 102\ncomp.bar 50\n"},
    {"CR LF", "comp.foo 100\r\ncomp.bar 50\r\n", "comp.foo 102\r\ncomp.bar 50\r\n"},
    {"no line end at all", "comp.foo 100", "comp.foo 102\r\n"},
};

INSTANTIATE_TEST_SUITE_P(JoinFile, JoinFileLineEndTest, ::testing::ValuesIn(kLineEndCases), ByCaseName());

TEST_F(JoinFileTest, ConfirmedDownloadReplacesJoinFileAndRemovesOnlyPackedEmail) {
  ScanBoard("comp.foo 100\n");
  WriteFile(dir / "waffle/user/JOE/JOE.9", "arrived after the scan");
  ReplaceJoinFile();
  RemoveReadEmail();
  EXPECT_EQ(ReadFile(dir / "waffle/user/JOE/JOIN"), "comp.foo 102\n");
  EXPECT_FALSE(PathExists(dir / "waffle/user/JOE/JOIN.NEW"));
  // JOE.1 and JOE.2 were packed and are gone; JOE.3 was beyond the limit and JOE.9 came later, so
  // neither was in the packet.
  EXPECT_EQ(ListDir(dir / "waffle/user/JOE"), (std::vector<std::string>{"JOE.3", "JOE.9", "JOIN"}));
}

TEST_F(JoinFileTest, RefusedOrFailedDownloadKeepsJoinFileAndEmail) {
  ScanBoard("comp.foo 100\n");
  DiscardNewJoinFile();
  RemoveReadEmail();  // not after a replacement: does nothing
  EXPECT_EQ(ReadFile(dir / "waffle/user/JOE/JOIN"), "comp.foo 100\n");
  EXPECT_EQ(ListDir(dir / "waffle/user/JOE"), (std::vector<std::string>{"JOE.1", "JOE.2", "JOE.3", "JOIN"}));
}

TEST_F(JoinFileTest, IncompleteNewJoinFileNeverReplacesTheJoinFile) {
  WriteFile(dir / "waffle/system/forums", "comp.foo\n");
  WriteFile(dir / "waffle/user/JOE/JOIN", "comp.foo 100\n");
  OpenStreams();
  BuildScanList();
  DosClose(Session.NewJoinStream);  // the stream is gone before the scan writes to it
  Session.NewJoinStream = nullptr;
  ScanAreas();
  CloseAllStreams();
  // The replacement is refused because the scan could not write its lines to JOIN.NEW, and the
  // pointers in JOIN survive.
  ReplaceJoinFile();
  EXPECT_EQ(ReadFile(dir / "waffle/user/JOE/JOIN"), "comp.foo 100\n");
  EXPECT_NE(LogLines().find("JOIN.NEW is incomplete"), std::string::npos);
}

TEST_F(JoinFileTest, DoorRunScansAndKeepsJoinFileWhenNothingIsSent) {
  WriteFile(dir / "waffle/system/forums", "DEFAULT /dir=" + dir.path() + "/news\ncomp.foo\n");
  WriteFile(dir / "waffle/user/JOE/JOIN", "comp.foo 1\n");
  // Message 2 is new past pointer 1, so there is something to confirm and the N really refuses a
  // download.
  WriteMessages("comp/foo", {"1", "2"});
  // D at the menu, then N when asked to confirm the download.
  std::string path = std::string(TESSARY_SOURCE_DIR) + "/batch:" + std::getenv("PATH");
  ProcessResult run = RunProgram({TESSARY_BINARY, "/UJOE", "/P0"}, dir.path(),
                                 {"TESSARY=" + (dir / "tessary.cfg"), "WAFFLE=" + (dir / "waffle/system/static"),
                                  "PATH=" + path},
                                 "DN");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("[    1]                     comp.foo           foo    1         "), std::string::npos)
      << run.out;
  EXPECT_EQ(ReadFile(dir / "waffle/user/JOE/JOIN"), "comp.foo 1\n");
  EXPECT_FALSE(PathExists(dir / "waffle/user/JOE/JOIN.NEW"));
}

}  // namespace
