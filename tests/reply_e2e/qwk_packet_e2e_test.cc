// A reply packet as an offline reader sends it, through the real unpacker and
// the interpreter stand-in to the news and mail programs.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "base/door_session.h"
#include "reply_e2e/reply_e2e_fixture.h"

namespace {

class QwkPacketE2eTest : public ReplyE2eTest {};

// The 130 letters overrun a 128-byte block, so this line and the \xE3 that ends it run on into the
// second block of text.
const std::string kLongText = std::string(130, 'x') + "\xE3" "second block \xC4\xC4 done.\xE3";

TEST_F(QwkPacketE2eTest, RepliesReachNewsAndMailAndTheRestAreSkipped) {
  // Five messages, of which three are handed over. Mail with a blank status is public and is
  // skipped, and so is the request to QMAIL, whose count of 1 covers the header alone. The spaces
  // in "5  " check that a padded area number is still found.
  UploadPacket({{"TESTBBS.MSG",
                 FirstBlock("TESTBBS") +
                     News("3", "Re: pointers", "Hello \xC4\xC4 there.\xE3" "caf\x82\xE3") +
                     News("5  ", "Two blocks", kLongText) +
                     Mail('+', "To: bob@example.com\xE3Meet at noon.\xE3") +
                     Mail(' ', "To: bob@example.com\xE3Public, so not sent.\xE3") +
                     ReplyHeader(' ', "3", "QMAIL", "ADD comp.lang.c", "1")}});
  ASSERT_TRUE(ImportPacket());

  std::vector<HandOff> runs = HandOffs();
  // The entries are read by index below, so a wrong count must end the test.
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].program, "rnews");
  EXPECT_EQ(runs[0].args, std::vector<std::string>{"-v"});
  EXPECT_EQ(runs[0].input, Golden("qwk_news.rnw"));
  EXPECT_EQ(runs[1].program, "rnews");
  EXPECT_EQ(runs[1].input, E2eGolden("news_area5.rnw"));
  EXPECT_EQ(runs[2].program, "rmail");
  EXPECT_EQ(runs[2].args, std::vector<std::string>{"bob@example.com"});
  EXPECT_EQ(runs[2].input, Golden("qwk_mail.rnw"));

  ExpectOnScreenInOrder({"Decompressing mail packet, please wait...", "\rImporting replies...",
                 "Subject: Re: pointers", "Message Imported.\n", "Subject: Two blocks", "Message Imported.\n",
                 "Newsgroup: Email Messages                    Subject: Lunch", "Message Imported.\n",
                 "Subject: Lunch", "Message skipped for some reason.\n", "Subject: ADD comp.lang.c",
                 "Sorry, feature not yet implemented.\nMessage skipped for some reason.\n"});
  // The log is compared whole: the three replies handed over add nothing to it, and each skipped
  // one adds its line and an empty line.
  EXPECT_EQ(Log(), "+ Message skipped for some reason.\r\n\r\n+ Message skipped for some reason.\r\n\r\n");
  EXPECT_EQ(ListDir(msgs), std::vector<std::string>{});
  EXPECT_EQ(ListDir(comp), std::vector<std::string>{});
}

TEST_F(QwkPacketE2eTest, AnUnknownAreaStopsTheImportThere) {
  // Area 5 is in the scan list and 99 is not. The reply for area 3 would be valid, but the import
  // stops at 99 and does not reach it. The member name in lower case must be found as well.
  UploadPacket({{"testbbs.msg", FirstBlock("TESTBBS") + News("5", "First", "one\xE3") +
                                    News("99", "Nowhere", "lost\xE3") + News("3", "Never read", "two\xE3")}});
  ASSERT_TRUE(ImportPacket());
  std::vector<HandOff> runs = HandOffs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NE(runs[0].input.find("Subject: First"), std::string::npos);
  ExpectOnScreenInOrder({"Subject: First", "Message Imported.\n", "Couldn't match msg area! REP packet bad."});
  EXPECT_EQ(console.screen.find("Never read"), std::string::npos);
  // The two replies not imported are the one for area 99 and the one after it. They are kept
  // together in one file, whose last six characters differ from run to run.
  EXPECT_TRUE(std::regex_match(Log(), std::regex("Couldn't match msg area! REP packet bad.\r\n"
                                                 "! Area 99 is not one of the caller's: 2 replies not imported, "
                                                 "kept as [^\r\n]*/Refused/JOE-261221-104925-[A-Za-z0-9]{6}\r\n")))
      << Log();
  // The packet is not left behind: a corrected one can be uploaded at once.
  EXPECT_EQ(ListDir(msgs), std::vector<std::string>{});
  EXPECT_EQ(ListDir(comp), std::vector<std::string>{});
}

TEST_F(QwkPacketE2eTest, AnEmptyPacketHandsNothingOver) {
  // The block naming the board is there, but no message follows it.
  UploadPacket({{"TESTBBS.MSG", FirstBlock("TESTBBS")}});
  ASSERT_TRUE(ImportPacket());
  EXPECT_TRUE(HandOffs().empty());
  EXPECT_NE(console.screen.find("Importing replies..."), std::string::npos);
  // Both "Message Imported" and "Message skipped" would contain this word, so neither was
  // reported.
  EXPECT_EQ(console.screen.find("Message"), std::string::npos);
  EXPECT_EQ(ListDir(msgs), std::vector<std::string>{});
  EXPECT_EQ(ListDir(comp), std::vector<std::string>{});
}

// A reply whose program says no. The golden file is used twice: for what the program read and for
// what is kept afterwards.
struct RefusedCase {
  const char* name;
  std::string program;
  std::string packet;
  std::string golden;
};

// The builders are made public for the case table below, which is outside the class.
class RefusedReplyTest : public QwkPacketE2eTest, public ::testing::WithParamInterface<RefusedCase> {
 public:
  using ReplyE2eTest::Mail;
  using ReplyE2eTest::News;
};

TEST_P(RefusedReplyTest, ARefusedReplyIsKeptForTheSysop) {
  const RefusedCase& c = GetParam();
  // The pattern has to match all that the import adds to the log, so a second line would fail the
  // test.
  const std::regex kept_line("! R(Mail|News)\\.Exe returned 1; reply kept as (" + dir.path() +
                             "/tmp/Refused/JOE-261221-104925-[A-Za-z0-9]{6})\r\n");
  // Set before the import, so that the program reads the whole reply and then returns 1.
  ExitCodeOf(c.program, 1);
  UploadPacket({{"TESTBBS.MSG", FirstBlock("TESTBBS") + c.packet}});
  // The length of the log at this point separates what the import adds from earlier lines.
  std::string log_before = Log();
  ASSERT_TRUE(ImportPacket());
  // The program was given the reply; it said no.
  ASSERT_FALSE(HandOffs().empty());
  EXPECT_EQ(HandOffs().back().input, Golden(c.golden));
  std::string log = Log().substr(log_before.size());
  std::smatch m;
  ASSERT_TRUE(std::regex_match(log, m, kept_line)) << log;
  EXPECT_NE(console.screen.find(".Exe did not take this message (exit code 1).\nIt has been kept for the sysop.\n"),
            std::string::npos);
  EXPECT_EQ(console.screen.find("Message Imported"), std::string::npos);
  EXPECT_EQ(ListDir(msgs), std::vector<std::string>{});
  // Kept once, with the same bytes the program was given, so the sysop can hand it over again
  // unchanged.
  EXPECT_EQ(KeptHandOffs(), std::vector<std::string>{Golden(c.golden)});
}

// Mail marked * gives the same hand-off file as the mail marked + in the test of a full packet:
// both match qwk_mail.rnw.
const RefusedCase kRefusedCases[] = {
    {"mail", "rmail", RefusedReplyTest::Mail('*', "To: bob@example.com\xE3Meet at noon.\xE3"), "qwk_mail.rnw"},
    {"news", "rnews", RefusedReplyTest::News("3", "Re: pointers", "Hello \xC4\xC4 there.\xE3" "caf\x82\xE3"),
     "qwk_news.rnw"},
};

INSTANTIATE_TEST_SUITE_P(QwkPacketE2e, RefusedReplyTest, ::testing::ValuesIn(kRefusedCases), ByCaseName());

}  // namespace
