// ADD and DROP control messages from a QWK reader, carried out on the join file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/door_session.h"
#include "platform/dos_file.h"
#include "records/scan_list_record.h"
#include "reply/qwk_reply.h"
#include "reply/reply_tally.h"
#include "reply/reply_fixture.h"

namespace {

// The user starts out joined to comp.lang.c, which is area 3, and to other.group. Area 5, local,
// is not joined, so the tests can add the one and drop the other.
class AreaControlTest : public ReplyTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, since the paths below are built on the directory it provides.
    ReplyTest::SetUp();
    join = dir / "waffle/user/JOE/JOIN";
    WriteFile(join, "comp.lang.c 4\r\nother.group 7\r\n");
    Session.JoinFile = join;
    Session.NewJoinFile = join + ".NEW";
    // The import is entered with the new join file already open for writing, so the tests set up
    // the name and the stream together.
    Session.NewJoinStream = DosOpen(Session.NewJoinFile.view(), "w");
    // Only 9, 10 and 12 count as messages. The highest has to be found by number, as "9" sorts
    // last as text; 12.tmp is no number, and the eleven digits of 12345678901 do not fit in 32
    // bits.
    for (const char* name : {"9", "12", "10", "12.tmp", "12345678901"}) WriteFile(dir / ("news/" + std::string(name)), "x");
  }
  /// A control message to area `conference`, as a reader writes it.
  static std::string Control(const std::string& conference, const std::string& to, const std::string& subject) {
    // The block count of 2 takes in the header itself and the one block of text after it. A header
    // alone, as the tests use for ordinary messages, says 1.
    return ReplyHeader(' ', conference, to, subject, "2") + TextBlocks("Control message.\xE3");
  }
  /// The scan list record of an area as the file holds it now.
  ScanRecord Record(long number) {
    // The lookup leaves the record it found in Session.Area, which the next lookup overwrites.
    // Returning a copy lets a test hold two areas side by side. A failed lookup is reported, but
    // the stale record is still returned.
    EXPECT_TRUE(FindArea(number));
    return Session.Area;
  }

  std::string join;
};

TEST_F(AreaControlTest, AddJoinsAtTheHighestMessageAndDropLeaves) {
  // The drop is written in lower case throughout, so neither the addressee nor the subject may
  // depend on case. The ordinary message behind the controls shows that reading picks up at the
  // right block after them.
  WriteReplyMessages(FirstBlock("TESTBBS") + Control("5", "TESSARY", "ADD") + Control("3", "tessary", "drop") +
                     ReplyHeader(' ', "5", "ALL", "After the controls", "1"));
  ImportReplyMessages();
  // The line of comp.lang.c is gone, other.group keeps its pointer, and the added area comes last
  // with 12, the highest message in its directory.
  EXPECT_EQ(ReadFile(join), "other.group 7\r\nlocal 12\r\n");
  // The new join file is there again, empty, for a download later in the run.
  EXPECT_EQ(ReadFile(join + ".NEW"), "");
  EXPECT_NE(console.screen.find("Joined local; your next download starts with its new messages.\n"), std::string::npos)
      << console.screen;
  EXPECT_NE(console.screen.find("Left comp.lang.c.\n"), std::string::npos) << console.screen;
  EXPECT_NE(console.screen.find("Subject: After the controls"), std::string::npos);
  std::string log = Log();
  EXPECT_NE(log.find("+ Joined local at message 12 (ADD from the reader)"), std::string::npos) << log;
  EXPECT_NE(log.find("+ Left comp.lang.c (DROP from the reader)"), std::string::npos) << log;
  ScanRecord local = Record(5), lang = Record(3);
  // The scan list has to agree with the join file: a tally of 0 marks the area as joined, and -1
  // as not joined.
  EXPECT_EQ(local.Tally, 0);
  EXPECT_EQ(local.LastRead, "12");
  EXPECT_EQ(lang.Tally, -1);
  EXPECT_EQ(console.screen.find("Sorry, feature not yet implemented."), std::string::npos);
}

TEST_F(AreaControlTest, WhatCannotBeDoneIsRefusedAndTheImportGoesOn) {
  // Each control message here must be turned down for a reason of its own: no such area, email,
  // already joined, not joined, another addressee, and an unknown subject.
  const struct {
    std::string reply;
    std::string shown;
  } cases[] = {
      {Control("99", "TESSARY", "ADD"), "ADD refused: there is no area 99.\n"},
      {Control("0", "TESSARY", "DROP"), "DROP refused: email cannot be joined or left.\n"},
      {Control("3", "TESSARY", "ADD"), "You are already in comp.lang.c.\n"},
      {Control("5", "TESSARY", "DROP"), "You are not in local.\n"},
      {Control("5", "QMAIL", "ADD"), "Sorry, feature not yet implemented.\n"},
      {Control("5", "TESSARY", "RESET"), "Sorry, feature not yet implemented.\n"},
  };
  std::string packet = FirstBlock("TESTBBS");
  for (const auto& c : cases) packet += c.reply;
  WriteReplyMessages(packet + ReplyHeader(' ', "3", "ALL", "Still read", "1"));
  ImportReplyMessages();
  std::size_t at = 0;
  for (const auto& c : cases) {
    // Each search starts from the previous match, so the answers must appear in the order of the
    // messages. Once one is missing, the position is npos and the later searches fail too.
    at = console.screen.find(c.shown, at);
    EXPECT_NE(at, std::string::npos) << c.shown << console.screen;
  }
  EXPECT_NE(console.screen.find("Subject: Still read"), std::string::npos);
  // Six refusals in a row leave the join file as the fixture wrote it.
  EXPECT_EQ(ReadFile(join), "comp.lang.c 4\r\nother.group 7\r\n");
  EXPECT_NE(Log().find("! ADD for area 99 refused: no such area"), std::string::npos) << Log();
  EXPECT_NE(Log().find("! ADD comp.lang.c refused: already joined"), std::string::npos) << Log();
  EXPECT_NE(Log().find("! DROP local refused: not joined"), std::string::npos) << Log();
  // Control messages are no replies handed over: the counts take them as skipped.
  EXPECT_TRUE(ReplyTallyText().ends_with(", 6 skipped")) << ReplyTallyText();
}

// A QWKE reader asks for its area changes in TODOOR.EXT, inside the reply packet.
TEST_F(AreaControlTest, TheReadersAreaChangesFileJoinsLeavesAndResets) {
  WriteReplyMessages(FirstBlock("TESTBBS"));
  // The action letter is taken in either case: "a" joins and "D" leaves.
  WriteFile(msgs + "/TODOOR.EXT", "AREA 5 a\r\nAREA 3 D\r\n");
  ImportReplyMessages();
  EXPECT_EQ(ReadFile(join), "other.group 7\r\nlocal 12\r\n");
  EXPECT_NE(console.screen.find("Joined local; your next download starts with its new messages.\nLeft comp.lang.c.\n"),
            std::string::npos)
      << console.screen;
  EXPECT_NE(Log().find("+ Joined local at message 12 (ADD from TODOOR.EXT)"), std::string::npos) << Log();
  EXPECT_NE(Log().find("+ Left comp.lang.c (DROP from TODOOR.EXT)"), std::string::npos) << Log();

  // The area's messages are 9, 10 and 12.
  WriteReplyMessages(FirstBlock("TESTBBS"));
  // "RESET 5 2" leaves the last two messages, 10 and 12, to be read, so the pointer goes back to
  // 9. "RESET 3" is refused because the first import left that area; this half depends on the
  // state from the one before.
  WriteFile(msgs + "/TODOOR.EXT",
            "RESET 5 2\r\nRESET 3\r\nAREA 0 D\r\nAREA 5 w\r\nKEYWORD kettle\r\nRESET 5 x\r\n");
  ImportReplyMessages();
  EXPECT_EQ(ReadFile(join), "other.group 7\r\nlocal 9\r\n");
  // The pointer is kept in two places, and a reset has to move both. The later "RESET 5 x" must
  // not disturb it.
  EXPECT_EQ(Record(5).LastRead, "9");
  std::size_t at = 0;
  for (const char* shown : {"Your pointer in local is now at message 9.\n", "You are not in comp.lang.c.\n",
                            "DROP refused: email cannot be joined or left.\n",
                            "Not carried out (no change of area the door offers): AREA 5 w\n",
                            "Not carried out (not offered here): KEYWORD kettle\n",
                            "Not carried out (not a count): RESET 5 x\n"}) {
    at = console.screen.find(shown, at);
    EXPECT_NE(at, std::string::npos) << shown << console.screen;
  }
  EXPECT_NE(Log().find("+ Pointer of local set to 9 (RESET from TODOOR.EXT)"), std::string::npos) << Log();
  EXPECT_NE(Log().find("! RESET comp.lang.c refused: not joined"), std::string::npos) << Log();
  EXPECT_NE(Log().find("! TODOOR.EXT line not carried out (not offered here): KEYWORD kettle"), std::string::npos)
      << Log();
}

}  // namespace
