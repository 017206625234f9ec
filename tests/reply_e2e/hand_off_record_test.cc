// The caller's record around each hand-off: a reply is marked as being handed
// over before its program runs and as sent after, and what a run cut off in
// between left behind is neither sent twice nor lost.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "base/door_session.h"
#include "reply/reply_tally.h"
#include "reply/sent_replies.h"
#include "reply_e2e/reply_e2e_fixture.h"
#include "transfer/reply_receive.h"

namespace {

class HandOffRecordTest : public ReplyE2eTest {
 protected:
  void SetUp() override {
    ReplyE2eTest::SetUp();
    Session.UserDir = dir / "waffle/user";
    Session.LocalQWKDir = dir / "hold";
  }
  std::string RecordFile() const { return dir / "waffle/user/JOE/TESSARY.RPL"; }
  std::string Record() const { return ReadFile(RecordFile()).value_or(""); }
  // What a run killed after marking the reply leaves: every line marked as
  // being handed over.
  void MarkAllBeingHandedOver() {
    std::string marked = std::regex_replace(Record(), std::regex("([0-9a-f]{16})\r\n"), "$1 sending\r\n");
    WriteFile(RecordFile(), marked);
  }
  void Import(const std::string& messages) {
    console.screen.clear();
    ReplyTally = ReplyTallyState{};
    UploadPacket({{"TESTBBS.MSG", FirstBlock("TESTBBS") + messages}});
    ASSERT_TRUE(ImportPacket());
  }
  const std::string kMail = Mail('*', "To: bob@example.com\xE3Meet at noon.\xE3");
  const std::string kNews = News("3", "Hello", "Hi all.\xE3");
};

TEST_F(HandOffRecordTest, TheProgramRunsWhileTheRecordSaysBeingHandedOverAndSentAfter) {
  // The mail program looks at the record while it runs.
  WriteScript(bin + "/RMail", "cat '" + RecordFile() + "' > '" + dir.path() + "/during'\ncat > /dev/null\nexit 0\n");
  Import(kMail);
  std::string during = ReadFile(dir / "during").value_or("");
  EXPECT_TRUE(std::regex_match(during, std::regex("[0-9a-f]{16} sending\r\n"))) << during;
  EXPECT_EQ(Record(), during.substr(0, 16) + "\r\n");
  EXPECT_NE(console.screen.find("Message Imported.\n"), std::string::npos);
}

struct InterruptedCase {
  const char* name;
  bool news;
  bool unix_form;
  bool handed_over_again;
};

class InterruptedHandOffTest : public HandOffRecordTest, public ::testing::WithParamInterface<InterruptedCase> {};

TEST_P(InterruptedHandOffTest, AReplyFoundBeingHandedOverIsKeptOrPostedUnderItsOwnId) {
  const InterruptedCase& c = GetParam();
  Session.HandOffUnix = c.unix_form ? 1 : 0;
  Session.BoardDomain = "tessary.test";
  const std::string& reply = c.news ? kNews : kMail;
  Import(reply);
  ASSERT_EQ(HandOffs().size(), 1u);
  MarkAllBeingHandedOver();

  std::string log_before = Log();
  Import(reply);
  std::string log = Log().substr(log_before.size());
  if (c.handed_over_again) {
    // The same Message-ID: the server tells a second copy apart by it.
    ASSERT_EQ(HandOffs().size(), 2u);
    EXPECT_EQ(HandOffs()[1].input, HandOffs()[0].input);
    EXPECT_TRUE(KeptHandOffs().empty()) << log;
  } else {
    EXPECT_EQ(HandOffs().size(), 1u);
    EXPECT_NE(console.screen.find("This reply was being handed over when an earlier upload was cut off;\n"
                                  "it may have been sent already.\nIt has been kept for the sysop.\n"),
              std::string::npos)
        << console.screen;
    EXPECT_NE(log.find("! Reply found being handed over by an earlier run: it may have been sent already, the sysop "
                       "should check; reply kept as "),
              std::string::npos)
        << log;
    EXPECT_EQ(KeptHandOffs().size(), 1u);
  }
  EXPECT_TRUE(UploadDealtWith());
  // Dealt with either way: a third copy is skipped.
  EXPECT_TRUE(std::regex_match(Record(), std::regex("[0-9a-f]{16}\r\n"))) << Record();
  Import(reply);
  EXPECT_NE(console.screen.find("This reply was handed over before; the copy is skipped.\n"), std::string::npos);
}

const InterruptedCase kInterruptedCases[] = {
    {"mail", false, false, false},
    {"mail in the Unix form", false, true, false},
    {"news without a Message-ID of its own", true, false, false},
    {"news in the Unix form", true, true, true},
};

INSTANTIATE_TEST_SUITE_P(HandOffRecord, InterruptedHandOffTest, ::testing::ValuesIn(kInterruptedCases), ByCaseName());

TEST_F(HandOffRecordTest, ANewsServerThatHasTheReplyAlreadyCountsItAsPosted) {
  Session.HandOffUnix = 1;
  Session.BoardDomain = "tessary.test";
  ExitCodeOf("rnews", 100);
  Import(kNews);
  EXPECT_NE(console.screen.find("The news server has this reply already: it was posted before.\n"), std::string::npos)
      << console.screen;
  EXPECT_EQ(console.screen.find("Message Imported"), std::string::npos);
  EXPECT_TRUE(std::regex_search(Log(), std::regex("\\+ Reply posted before: the news server already has "
                                                  "<tessary\\.[0-9a-f]{16}\\.joe@tessary\\.test>\r\n")))
      << Log();
  EXPECT_TRUE(KeptHandOffs().empty());
  EXPECT_TRUE(std::regex_match(Record(), std::regex("[0-9a-f]{16}\r\n"))) << Record();
  EXPECT_EQ(ReplyTallyText(), "0 replies handed over, 1 duplicate skipped, 0 kept for the sysop, 0 skipped");
  // The answer means "already posted" only from a news program in the Unix form.
  Session.HandOffUnix = 0;
  ExitCodeOf("rmail", 100);
  Import(kMail);
  EXPECT_NE(Log().find("! RMail.Exe returned 100; reply kept as "), std::string::npos) << Log();
}

TEST_F(HandOffRecordTest, TheSameReplyAlwaysHasTheSameMessageIdAndAnotherCallersAnother) {
  Session.HandOffUnix = 1;
  Session.BoardDomain = "tessary.test";
  Session.UserDir = "";  // no record: every copy is handed over
  Import(kNews);
  Import(kNews);
  Session.UserId = "ann.lee";
  Import(kNews);
  std::vector<std::string> ids;
  for (const HandOff& h : HandOffs()) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(h.input, m, std::regex("\nMessage-ID: (<[^>\n]*>)\n"))) << h.input;
    ids.push_back(m[1]);
  }
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0], ids[1]);
  EXPECT_TRUE(std::regex_match(ids[0], std::regex("<tessary\\.[0-9a-f]{16}\\.joe@tessary\\.test>"))) << ids[0];
  EXPECT_EQ(ids[2], "<tessary." + ids[0].substr(9, 16) + ".ann_2elee@tessary.test>");
}

TEST_F(HandOffRecordTest, AReplyThatCannotBeRecordedIsNotHandedOverAndStays) {
  Session.UserDir = dir / "gone";  // the record cannot be written there
  Import(kNews);
  EXPECT_TRUE(HandOffs().empty());
  EXPECT_NE(console.screen.find("This reply could not be recorded, so it was not sent; it stays for your next upload.\n"),
            std::string::npos)
      << console.screen;
  EXPECT_NE(Log().find("reply not handed over, left for the next upload"), std::string::npos) << Log();
  EXPECT_FALSE(UploadDealtWith());
  EXPECT_EQ(ReplyTallyText(),
            "0 replies handed over, 0 duplicates skipped, 0 kept for the sysop, 0 skipped, 1 left for the next upload");
}

TEST_F(HandOffRecordTest, LeftoversOfAKilledRunAreRemovedAndNothingElse) {
  const std::string user = dir / "waffle/user/JOE";
  WriteFile(user + "/TSRPLa1B2c3", "half a reco");
  WriteFile(user + "/TSRPLxy", "not one of ours");
  WriteFile(user + "/TSRPLa1B2c3.BAK", "not one of ours");
  WriteFile(refused + "/TSKP-joe-Zz9Yy8", "half a rep");
  WriteFile(refused + "/TSKP-ann-Zz9Yy8", "another caller's, being written now");
  WriteFile(refused + "/JOE-261221-104925-a1B2c3", "a kept reply");
  RemoveReplyLeftovers();
  EXPECT_EQ(ListDir(user), (std::vector<std::string>{"JOIN", "TSRPLa1B2c3.BAK", "TSRPLxy"}));
  EXPECT_EQ(ListDir(refused), (std::vector<std::string>{"JOE-261221-104925-a1B2c3", "TSKP-ann-Zz9Yy8"}));
  EXPECT_NE(Log().find("+ Removed TSRPLa1B2c3, left half-written by an earlier run"), std::string::npos) << Log();
}

TEST_F(HandOffRecordTest, AKeptCopyIsWholeUnderItsNameAndNoTemporaryStays) {
  ExitCodeOf("rnews", 1);
  Import(kNews);
  ASSERT_EQ(KeptHandOffs().size(), 1u);
  EXPECT_EQ(KeptHandOffs()[0], HandOffs()[0].input);
  std::vector<std::string> names = ListDir(refused);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(std::regex_match(names[0], std::regex("JOE-261221-104925-[A-Za-z0-9]{6}"))) << names[0];
  // Refused: no record of it, so a corrected packet hands it over.
  EXPECT_EQ(Record(), "");
}

// The local caller's packet is renamed only once every reply in it is dealt
// with; a reply that could not be kept leaves the packet for the next U.
TEST_F(HandOffRecordTest, ALocalPacketWithAReplyNeitherSentNorKeptStaysForTheNextUpload) {
  Session.Port = 0;
  Session.RefusedFiles = 0;
  ExitCodeOf("rnews", 1);
  ZipArchive(dir / "hold/TESTBBS.REP", {{"TESTBBS.MSG", FirstBlock("TESTBBS") + kMail + kNews}}, dir / "stage");
  UploadReplies();
  EXPECT_EQ(ListDir(dir / "hold"), std::vector<std::string>{"TESTBBS.REP"});
  EXPECT_NE(console.screen.find("It could not be kept for the sysop, so it stays for your next upload.\n"),
            std::string::npos)
      << console.screen;
  EXPECT_NE(console.screen.find("Your reply file stays where it is, for your next upload.\n"), std::string::npos);
  EXPECT_NE(console.screen.find("Replies: 1 reply handed over, 0 duplicates skipped, 0 kept for the sysop, 0 "
                                "skipped, 1 left for the next upload.\n"),
            std::string::npos)
      << console.screen;

  // The next U: the mail is not sent twice, the news reply is kept now.
  Session.RefusedFiles = 50;
  console.screen.clear();
  UploadReplies();
  EXPECT_EQ(ListDir(dir / "hold"), std::vector<std::string>{"TESTBBS.RE~"});
  EXPECT_EQ(HandOffs().size(), 3u);
  EXPECT_NE(console.screen.find("Replies: 0 replies handed over, 1 duplicate skipped, 1 kept for the sysop, 0 skipped.\n"),
            std::string::npos)
      << console.screen;
}

TEST_F(HandOffRecordTest, ARemotePacketThatDidNotUnpackIsKeptWhole) {
  Session.Port = 1;
  WriteFile(comp + "/TESTBBS.REP", "PK\x03\x04 not really an archive");
  std::string packet = ReadFile(comp + "/TESTBBS.REP").value_or("");
  ASSERT_TRUE(ImportPacket());
  EXPECT_EQ(ListDir(comp), std::vector<std::string>{});
  std::vector<std::string> names = ListDir(refused);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(std::regex_match(names[0], std::regex("JOE-261221-104925-packet-[A-Za-z0-9]{6}\\.REP"))) << names[0];
  EXPECT_EQ(ReadFile(refused + "/" + names[0]), packet);
  EXPECT_NE(Log().find("! Upload not imported in full; received TESTBBS.REP kept as " + refused + "/" + names[0]),
            std::string::npos)
      << Log();
  EXPECT_NE(console.screen.find("Your upload has been kept whole for the sysop.\n"), std::string::npos);
}

}  // namespace
