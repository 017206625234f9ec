/*
 * Scans areas of message files against the pointers in a join file, and checks how many messages
 * are packed and which pointer goes into JOIN.NEW. A typical test writes the forums, join and
 * message files, then calls OpenStreams, BuildScanList and ScanAreas in that order, since the scan
 * works from the list built before it. NewJoinAfterClose comes last because it closes the streams.
 * Limits are set in the global Session before the scan, and one test works on the message list
 * directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "message_base_fixture.h"
#include "platform/dos_heap.h"
#include "waffle/area_scan.h"
#include "waffle/message_list.h"
#include "waffle/scan_list.h"

namespace {

class AreaScanTest : public MessageBaseTest {
 protected:
  /// One forum area comp.foo under news/, joined with the given pointer, scanned.
  void ScanOneArea(const std::vector<std::string>& files, const std::string& pointer) {
    WriteFile(dir / "waffle/system/forums", "DEFAULT /dir=" + dir.path() + "/news\ncomp.foo\n");
    WriteFile(dir / "waffle/user/JOE/JOIN", "comp.foo " + pointer + "\n");
    WriteMessages("comp/foo", files);
    OpenStreams();
    BuildScanList();
    ScanAreas();
  }
};

std::vector<std::string> Numbers(int from, int to) {
  std::vector<std::string> names;
  for (int n = from; n <= to; ++n) names.push_back(std::to_string(n));
  return names;
}

struct PointerCase {
  const char* name;
  std::vector<std::string> files;
  std::string pointer;
  float per, total;
  std::string new_pointer;
  float packed;
};

class PointerTest : public AreaScanTest, public ::testing::WithParamInterface<PointerCase> {};

TEST_P(PointerTest, PointerMovesToTheLastMessagePacked) {
  const PointerCase& c = GetParam();
  Session.MaxMsgsPer = c.per;
  Session.MaxMsgsTotal = c.total;
  ScanOneArea(c.files, c.pointer);
  EXPECT_EQ(Session.TotalFound, c.packed);
  // With one area and no email, the area's count and the download's total must agree.
  EXPECT_EQ(Session.Area.Tally, c.packed);
  EXPECT_EQ(NewJoinAfterClose(), "comp.foo " + c.new_pointer + "\n");
}

// A pointer above every number present is stale and counts as 0: with files 50 to 99 and pointer
// 100, all 50 are packed and the pointer becomes 99. When a limit cuts an area short, the pointer
// stops at the last message taken: 101 to 103 with a limit of 2 gives 102, so 103 is still new
// next time. A limit of 0 takes nothing and leaves 100 as it was. In 7x the leading 7 counts,
// while INDEX is worth 0 and so not beyond pointer 0.
const PointerCase kPointerCases[] = {
    {"new messages beyond the pointer", {"98", "99", "100", "101", "103"}, "100", 100, 500, "103", 2},
    {"nothing beyond the pointer", {"100"}, "100", 100, 500, "100", 0},
    {"stale pointer is reset", Numbers(50, 99), "100", 100, 500, "99", 50},
    {"empty area", {}, "100", 100, 500, "0", 0},
    {"area limit is inclusive", {"101", "102", "103"}, "100", 2, 500, "102", 2},
    {"download limit is inclusive", {"101", "102", "103"}, "100", 100, 1, "101", 1},
    {"no messages at all allowed", {"101", "102"}, "100", 0, 500, "100", 0},
    {"names that are not numbers count as 0", {"INDEX", "junk", "7x", "8"}, "0", 100, 500, "8", 2},
    {"a long pointer is read as its number", {"5", "6"}, "5 and more", 100, 500, "6", 1},
    {"name too long for a pointer stays", {"00000000009", "9"}, "0", 100, 500, "9", 1},
};

INSTANTIATE_TEST_SUITE_P(AreaScan, PointerTest, ::testing::ValuesIn(kPointerCases), ByCaseName());

TEST_F(AreaScanTest, OrderIsByNumberAndLaterFoundFirstAmongEqualNumbers) {
  ClearMessageList();
  // By value these are 103, 101, 20, 101, -4, 0, 101 and 7, so x sorts as 0 between -4 and 7. The
  // three names worth 101 come out last inserted first: 101.0, 101, 0101.
  const char* names[] = {"103", "0101", "2e1", "101", "-4", "x", "101.0", "  7"};
  for (const char* name : names) ASSERT_TRUE(InsertByNumber(name));
  SortMessageList();
  std::vector<std::string> order;
  for (std::size_t i = 0; i < MessageCount(); ++i) order.push_back(MessageAt(i).Name);
  EXPECT_EQ(order, (std::vector<std::string>{"-4", "x", "  7", "2e1", "101.0", "101", "0101", "103"}));
  ClearMessageList();
}

// Plays the text on a terminal: carriage return, line feed and backspace move
// the cursor; other characters overwrite what stands there.
std::string Rendered(const std::string& text) {
  std::string out, line;
  std::size_t column = 0;
  for (char c : text) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      // The whole line is kept wherever the cursor stands, since a line feed wipes nothing.
      out += line + "\n";
      line.clear();
      column = 0;
    } else if (c == '\b') {
      if (column > 0) --column;
    } else {
      // Writing at the end grows the line by one; elsewhere it replaces a character and leaves the
      // tail, so ab, a carriage return and c give cb.
      if (column >= line.size()) line.resize(column + 1, ' ');
      line[column++] = c;
    }
  }
  return out + line;
}

TEST_F(AreaScanTest, TableShowsSelectedAreasOnly) {
  Session.Debug = 1;
  WriteFile(dir / "waffle/system/forums", "DEFAULT /dir=" + dir.path() + "/news\ncomp.foo\ncomp.bar\n");
  WriteFile(dir / "waffle/user/JOE/JOIN", "comp.foo 100\ncomp.bar 7\n");
  // JOIN.TS names only comp.foo, so comp.bar is joined but not searched: its messages 8 and 9 stay
  // unpacked and its pointer remains 7.
  WriteFile(dir / "waffle/user/JOE/JOIN.TS", "comp.foo\n");
  WriteMessages("comp/foo", {"101", "103"});
  WriteMessages("comp/bar", {"8", "9"});
  OpenStreams();
  BuildScanList();
  ScanAreas();
  const std::string& screen = console.screen;
  EXPECT_NE(screen.find("\n------[ Building Tessary 1.00r Mail Packet ]-----------------------"), std::string::npos);
  // What the caller's screen shows once the spinner and the column's words are
  // wiped: the area's line with its count.
  EXPECT_NE(Rendered(screen).find("\n[    1]                     comp.foo           foo    100       2         \n"),
            std::string::npos)
      << Rendered(screen);
  EXPECT_EQ(screen.find("comp.bar"), std::string::npos);
  EXPECT_NE(screen.find("\rTotal Messages found: 2"), std::string::npos);
  EXPECT_NE(LogLines().find("[Writing Message #: 2]\nNew Msgs: 2         \n\n"), std::string::npos) << LogLines();
  EXPECT_NE(LogLines().find("Total Messages found: 2\n([End Scan]\n"), std::string::npos);
  EXPECT_EQ(NewJoinAfterClose(), "comp.foo 103\ncomp.bar 7\n");
}

TEST_F(AreaScanTest, EmailIsAlwaysNewAndWritesNoJoinLine) {
  WriteFile(dir / "waffle/user/JOE/JOE.12", "x");
  WriteFile(dir / "waffle/user/JOE/JOE.3", "x");
  WriteFile(dir / "waffle/user/JOE/JOE", "not mail");
  WriteFile(dir / "waffle/user/JOE/JOIN", "Email 5\n");
  OpenStreams();
  BuildScanList();
  ScanAreas();
  EXPECT_EQ(Session.TotalFound, 2);
  // Sorted by number, 12 comes after 3; as text it would come first.
  EXPECT_EQ(Session.Area.LastRead, "12");
  EXPECT_NE(LogLines().find("! Skipped message file JOE"), std::string::npos);
  EXPECT_EQ(NewJoinAfterClose(), "Email 5\n");  // not an area of the list: carried over
}

TEST_F(AreaScanTest, DownloadLimitReachedMidwayLeavesLaterAreasAlone) {
  // The one email counts towards the three, which leaves room for 1 and 2 of a.one. Had a.two been
  // searched, its pointer 40 would have been reset as stale.
  Session.MaxMsgsTotal = 3;
  WriteFile(dir / "waffle/system/forums", "DEFAULT /dir=" + dir.path() + "/news\na.one\na.two\n");
  WriteFile(dir / "waffle/user/JOE/JOIN", "a.one 0\na.two 40\n");
  WriteFile(dir / "waffle/user/JOE/JOE.1", "x");
  WriteMessages("a/one", {"1", "2", "3"});
  WriteMessages("a/two", {"1", "2"});  // stale, but never searched
  OpenStreams();
  BuildScanList();
  ScanAreas();
  EXPECT_EQ(Session.TotalFound, 3);
  EXPECT_EQ(NewJoinAfterClose(), "a.one 2\na.two 40\n");
}

TEST_F(AreaScanTest, RunningOutOfMemoryPacksWhatWasFound) {
  WriteFile(dir / "waffle/system/forums", "DEFAULT /dir=" + dir.path() + "/news\ncomp.foo\n");
  WriteFile(dir / "waffle/user/JOE/JOIN", "comp.foo 0\n");
  WriteMessages("comp/foo", Numbers(1, 40));
  OpenStreams();
  BuildScanList();
  // Room for the first block of entries and half again: the next block does not
  // fit, while the download's copy buffer still gets what is left.
  DosSetHeapLimit(32 * sizeof(MessageEntry));
  ScanAreas();
  DosSetHeapLimit(SIZE_MAX);
  EXPECT_EQ(Session.TotalFound, 16);
  EXPECT_NE(LogLines().find("! Not enough memory to get all new messages\n"), std::string::npos);
  std::string join = NewJoinAfterClose();
  // Only the start of the line is checked, as the pointer depends on which sixteen messages were
  // found first.
  EXPECT_EQ(join.rfind("comp.foo ", 0), 0u);
}

TEST_F(AreaScanTest, UnreadableAndMissingDirectoriesYieldNothing) {
  // Neither path can be listed: one does not exist and the other is a plain file. Both count as
  // empty areas, so pointers 9 and 4 go to 0.
  WriteFile(dir / "waffle/system/forums", "a.gone /dir=" + dir.path() + "/nowhere\na.file /dir=" + dir.path() +
                                              "/news/plain\n");
  WriteFile(dir / "news/plain", "a file, not a directory");
  WriteFile(dir / "waffle/user/JOE/JOIN", "a.gone 9\na.file 4\n");
  OpenStreams();
  BuildScanList();
  ScanAreas();
  EXPECT_EQ(Session.TotalFound, 0);
  EXPECT_EQ(NewJoinAfterClose(), "a.gone 0\na.file 0\n");
}

}  // namespace
