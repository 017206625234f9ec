// HandOff=Unix: replies imported through the real interpreter stand-in reach
// the recording news and mail programs in the form Unix software takes.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "base/door_exit.h"
#include "base/door_session.h"
#include "platform/dos_file.h"
#include "reply/mail_header.h"
#include "reply/text_reply.h"
#include "reply/unix_hand_off.h"
#include "reply_e2e/reply_e2e_fixture.h"
#include "session/configuration.h"
#include "transfer/reply_receive.h"

namespace {

// Follows replies from the caller's upload to the exact bytes and arguments that the news and mail
// programs receive when HandOffUnix is set. Packets go through UploadPacket and ImportPacket,
// single text replies through ImportText, and the tests then read the recorded hand-offs, the log
// and the replies kept for the sysop. Hand-offs add up within a test, so a second import is found
// after the first. The remaining tests need no programs: they check the configuration settings
// and, by direct calls, header folding, address checking, encoded words and the date format.
class UnixHandOffE2eTest : public ReplyE2eTest {
 protected:
  void SetUp() override {
    ReplyE2eTest::SetUp();
    Session.HandOffUnix = 1;
    Session.BoardDomain = "tessary.test";
    WriteScanList({{0, "Email Messages"}, {3, "tessary.test"}, {5, "tessary.nosuch"}});
  }

  // A text reply as the caller sent it; "y" for email.
  void ImportText(const std::string& text, const char* keys) {
    // Each call replaces the text file, so a test can import several replies in turn.
    WriteFile(comp + "/TESTBBS.TXT", text);
    Session.PacketMode = 1;
    // Typed ahead, so the answer is already waiting when the import asks for it.
    console.Type(keys);
    EXPECT_EQ(RunCatchingExit([] { ImportTextReply(); }), std::nullopt);
  }
};

// A Message-ID holds the digest of its reply; the golden files stand for any.
std::string WithoutDigestId(const std::string& text) {
  // Replaces just IDs of the expected shape: sixteen lower-case hex digits, the user in lower case
  // and the board's domain. An ID built in another way stays in the text and fails the golden
  // comparison.
  static const std::regex id("<tessary\\.[0-9a-f]{16}\\.joe@tessary\\.test>");
  return std::regex_replace(text, id, "<(id)>");
}

// Gives "" when there is no such line. The pattern starts with a newline, so a Message-ID on the
// very first line would not be found.
std::string MessageId(const std::string& text) {
  std::smatch m;
  static const std::regex line("\nMessage-ID: (<[^>\n]*>)\n");
  return std::regex_search(text, m, line) ? m[1].str() : "";
}

TEST_F(UnixHandOffE2eTest, QwkRepliesGoOutWithLfUtf8AndTheirOwnIds) {
  // The literal is split after \x82 because a hex escape takes in every hex digit that follows,
  // and the "e" of "et" or "e et" would become part of it. The accented letters are code page 437
  // bytes, and E3 ends a line.
  UploadPacket({{"TESTBBS.MSG", FirstBlock("TESTBBS") +
                                    News("3", "Caf\x82 cr\x8Ame br\x96l\x82" "e et th\x82 !", "Ol\xA0 \x9B 5.\xE3" "Second line.\xE3") +
                                    Mail('*', "To: Carol Smith <carol@localhost>\xE3Hello \x8E.\xE3\xE3")}});
  ASSERT_TRUE(ImportPacket());
  std::vector<HandOff> runs = HandOffs();
  ASSERT_EQ(runs.size(), 2u) << console.screen << Log();
  EXPECT_EQ(runs[0].program, "rnews");
  EXPECT_EQ(runs[0].args, std::vector<std::string>{"-v"});
  EXPECT_EQ(WithoutDigestId(runs[0].input), E2eGolden("unix_news.txt"));
  EXPECT_EQ(runs[1].program, "rmail");
  // Only the address between the brackets becomes the argument; the display name is left out of
  // it.
  EXPECT_EQ(runs[1].args, std::vector<std::string>{"carol@localhost"});
  EXPECT_EQ(WithoutDigestId(runs[1].input), E2eGolden("unix_mail.txt"));
  EXPECT_NE(MessageId(runs[0].input), "");
  // Two replies from one packet must not share an ID, or one could be taken for a duplicate of the
  // other.
  EXPECT_NE(MessageId(runs[0].input), MessageId(runs[1].input));
}

TEST_F(UnixHandOffE2eTest, ATextNewsReplyNamesItsGroupInItsFirstLines) {
  // A lone CR in a header line does not start a line of its own.
  ImportText("Newsgroups: tessary.test\r\nSubject: From DOS \x84\rApproved: me\r\n\r\nLine one.\r\nLine two.\r\n\x1A", "n");
  // The trailing \x1A in the upload is the DOS end-of-file mark.
  std::vector<HandOff> runs = HandOffs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(WithoutDigestId(runs[0].input), E2eGolden("unix_text_news.txt"));

  // News servers refuse an article without a subject.
  ImportText("Newsgroups: tessary.test\r\n\r\nText.\r\n", "n");
  runs = HandOffs();
  // The first import's hand-off is still recorded, so the new one is at index 1.
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NE(runs[1].input.find("\nNewsgroups: tessary.test\nSubject: (no subject)\nX-Maildoor: "), std::string::npos)
      << runs[1].input;
}

// Names and subjects beyond ASCII go out as RFC 2047 encoded words, a
// leading "Re: " plain before them; the real name is read as UTF-8 when it
// is valid UTF-8, else as code page 437.
TEST_F(UnixHandOffE2eTest, NamesAndSubjectsGoOutAsHeadersTakeThem) {
  // The same name in two encodings. C3 BC is valid UTF-8 for u-umlaut; a lone 81 is not valid
  // UTF-8, so that name is read as code page 437, where 81 is the same letter. Both must give one
  // and the same From line.
  for (const char* name : {"J\xC3\xBCrgen M\xC3\xBCller", "J\x81rgen M\x81ller"}) {
    SCOPED_TRACE(name);
    Session.RealName = name;
    UploadPacket({{"TESTBBS.MSG", FirstBlock("TESTBBS") + News("3", "Re: Caf\x82", "Yes.\xE3")}});
    ASSERT_TRUE(ImportPacket());
    // The record grows with each pass of the loop, so the newest run is the last.
    std::string sent = HandOffs().back().input;
    EXPECT_NE(sent.find("\nFrom: JOE (=?UTF-8?Q?J=C3=BCrgen_M=C3=BCller?=)\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("\nSubject: Re: =?UTF-8?Q?Caf=C3=A9?=\n"), std::string::npos) << sent;
  }
}

TEST_F(UnixHandOffE2eTest, ATextMailReplyNamesItsSubjectAmongItsToLines) {
  ImportText("To: bob@localhost\r\nSubject: Name test\r\n\r\nHi.\r\n", "y");
  std::vector<HandOff> runs = HandOffs();
  ASSERT_EQ(runs.size(), 1u) << Log();
  // The Subject line moves up into the headers, while the To line stays at the top of the body, as
  // the next check shows.
  EXPECT_NE(runs[0].input.find("\nSubject: Name test\nX-Maildoor: "), std::string::npos) << runs[0].input;
  EXPECT_TRUE(runs[0].input.ends_with("\n\nTo: bob@localhost\n\nHi.\n")) << runs[0].input;
}

// A reader's reply to an email names the sender in the header's To field only.
TEST_F(UnixHandOffE2eTest, APrivateReplyGoesToTheAddressInItsHeaderWhenItsTextNamesNone) {
  // Three replies, two hand-offs: the first takes its address from the header's To field, the
  // second from its text although the header names bob@vm, and the third has no address in either
  // place and is kept.
  UploadPacket({{"TESTBBS.MSG", FirstBlock("TESTBBS") +
                                    Reply(ReplyHeaderFields('*', "0", "Bob Example <bob@vm>", "Re: hi", ""),
                                          "Thanks.\xE3") +
                                    // The text's To: line still decides.
                                    Reply(ReplyHeaderFields('*', "0", "Bob Example <bob@vm>", "Re: hi", ""),
                                          "To: carol@localhost\xE3Thanks.\xE3") +
                                    // A name without an address is no recipient.
                                    Reply(ReplyHeaderFields('*', "0", "BOB EXAMPLE", "Re: hi", ""), "Thanks.\xE3")}});
  ASSERT_TRUE(ImportPacket());
  std::vector<HandOff> runs = HandOffs();
  ASSERT_EQ(runs.size(), 2u) << Log();
  EXPECT_EQ(runs[0].args, std::vector<std::string>{"bob@vm"});
  EXPECT_EQ(runs[1].args, std::vector<std::string>{"carol@localhost"});
  EXPECT_NE(Log().find("! Email reply without a To: line, not sent; reply kept as "), std::string::npos) << Log();
}

// RFC 5322 holds every header line to 998 characters.
TEST_F(UnixHandOffE2eTest, ALongSubjectIsFoldedIntoLinesOfAtMost998) {
  // Grows as "word0 word6 word12 ", each word numbered by its offset, so a lost or repeated piece
  // shows up in the comparison. The last blank is dropped because the subject is compared exactly
  // once unfolded.
  std::string subject;
  while (subject.size() < 1000) subject += "word" + std::to_string(subject.size()) + " ";
  subject.pop_back();
  ImportText("Newsgroups: tessary.test\r\nSubject: " + subject + "\r\n\r\nText.\r\n", "n");
  std::vector<HandOff> runs = HandOffs();
  ASSERT_EQ(runs.size(), 1u) << Log();
  const std::string& text = runs[0].input;
  // Stops just after the newline of the last header line, so the loop below measures that line
  // too.
  std::string head = text.substr(0, text.find("\n\n") + 1);
  for (std::size_t at = 0, end; (end = head.find('\n', at)) != std::string::npos; at = end + 1) {
    EXPECT_LE(end - at, 998u) << head.substr(at, 40);
  }
  // Unfolded, the line is the subject as the caller wrote it.
  std::string unfolded = std::regex_replace(head, std::regex("\n([ \t])"), "$1");
  EXPECT_NE(unfolded.find("\nSubject: " + subject + "\n"), std::string::npos) << head;
}

// With its 9-character label the first line is 1010 long and breaks at the blank, which then opens
// the continuation line. The second is 1013 long and breaks after the comma, with a blank added.
// The unbroken word is cut: 998 characters, then 997 because the added blank counts towards the
// limit, then the remaining 105.
TEST(FoldedHeaderLineTest, LinesPast998AreFoldedAtABlankACommaOrCut) {
  const std::string blanks = "Subject: " + std::string(980, 'a') + " " + std::string(20, 'b');
  EXPECT_EQ(FoldedHeaderLine(blanks), "Subject: " + std::string(980, 'a') + "\n " + std::string(20, 'b'));
  const std::string commas = "Newsgroups: " + std::string(980, 'g') + "," + std::string(20, 'h');
  EXPECT_EQ(FoldedHeaderLine(commas), "Newsgroups: " + std::string(980, 'g') + ",\n " + std::string(20, 'h'));
  const std::string word(2100, 'x');
  EXPECT_EQ(FoldedHeaderLine(word), std::string(998, 'x') + "\n " + std::string(997, 'x') + "\n " + std::string(105, 'x'));
  // Lines folded already, and short ones, stay as they are.
  EXPECT_EQ(FoldedHeaderLine("Subject: =?UTF-8?Q?a?=\n =?UTF-8?Q?b?="), "Subject: =?UTF-8?Q?a?=\n =?UTF-8?Q?b?=");
  // Exactly 998 is still within the limit; folding starts at 999.
  EXPECT_EQ(FoldedHeaderLine(std::string(998, 'y')), std::string(998, 'y'));
}

// The keys choose between news ("n") and email ("y"), and the log text is the start of the
// expected entry, up to the part that names the kept reply.
struct KeptCase {
  const char* name;
  std::string text;
  const char* keys;
  std::string log;
};

class KeptWithReasonTest : public UnixHandOffE2eTest, public ::testing::WithParamInterface<KeptCase> {};

// Each case carries "Just text." in its body, so finding it in the one kept file shows that the
// reply itself was saved. No program may have run.
TEST_P(KeptWithReasonTest, RepliesThatWouldBeDroppedOrSplitAreKeptWithTheReason) {
  const KeptCase& c = GetParam();
  ImportText(c.text, c.keys);
  EXPECT_NE(Log().find(c.log), std::string::npos) << Log();
  ASSERT_EQ(KeptHandOffs().size(), 1u);
  EXPECT_NE(KeptHandOffs()[0].find("Just text."), std::string::npos);
  EXPECT_NE(console.screen.find("It has been kept for the sysop.\n"), std::string::npos);
  EXPECT_TRUE(HandOffs().empty());
}

// One group the board does not carry is enough to keep a reply that also names a known one.
// Unbracketed words separated by blanks are logged as not one mail address; a comma between
// addresses or a second bracketed address is logged as not allowed, with the recipient quoted.
const KeptCase kKeptCases[] = {
    {"text news reply naming no newsgroup", "Just text.\r\n", "n",
     "! RNews.Exe not run: no newsgroup named; reply kept as "},
    {"newsgroup with a blank", "Newsgroups: tessary.test other\r\n\r\nJust text.\r\n", "n",
     "! RNews.Exe not run: newsgroup name not allowed; reply kept as "},
    {"newsgroup the board does not carry", "Newsgroups: tessary.test,alt.elsewhere\r\n\r\nJust text.\r\n", "n",
     "! RNews.Exe not run: newsgroup not on this board; reply kept as "},
    {"two words", "To: bob carol\r\nJust text.\r\n", "y",
     "! RMail.Exe not run: not one mail address; reply kept as "},
    {"name and address without brackets", "To: Carol Smith carol@localhost\r\nJust text.\r\n", "y",
     "! RMail.Exe not run: not one mail address; reply kept as "},
    {"two addresses", "To: bob@localhost, carol@localhost\r\nJust text.\r\n", "y",
     "! Recipient address not allowed: \"bob@localhost, carol@localhost\", not sent; reply kept as "},
    {"two bracketed addresses", "To: Bob <bob@localhost> <carol@localhost>\r\nJust text.\r\n", "y",
     "! Recipient address not allowed: \"Bob <bob@localhost> <carol@localhost>\", not sent; reply kept as "},
};

INSTANTIATE_TEST_SUITE_P(UnixHandOffE2e, KeptWithReasonTest, ::testing::ValuesIn(kKeptCases), ByCaseName());

TEST_F(UnixHandOffE2eTest, AReplyTheProgramRefusesIsKeptInTheUnixForm) {
  ExitCodeOf("rnews", 1);
  // This group is in the scan list written by SetUp, so the reply passes the board's own check and
  // gets as far as the program, whose exit code 1 then decides.
  ImportText("Newsgroups: tessary.nosuch\r\n\r\nText.\r\n", "n");
  ASSERT_EQ(HandOffs().size(), 1u);
  EXPECT_NE(Log().find("! RNews.Exe returned 1; reply kept as "), std::string::npos) << Log();
  ASSERT_EQ(KeptHandOffs().size(), 1u);
  // The kept copy is byte for byte what the program was fed.
  EXPECT_EQ(KeptHandOffs()[0], HandOffs()[0].input);
}

struct SettingCase {
  const char* name;
  std::string lines;
  int16_t unix_form;
  std::string domain;
};

class HandOffSettingTest : public DoorTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(HandOffSettingTest, HandOffAndBoardDomainSettings) {
  const SettingCase& c = GetParam();
  // Starts from a fresh session, so a value left from elsewhere cannot pass for one read from the
  // file. The reset covers the user ID as well, which is why it is set again.
  Session = DoorSession{};
  Session.UserId = "JOE";
  WriteConfig(c.lines);
  ASSERT_EQ(RunCatchingExit([] { ReadConfiguration(); }), std::nullopt) << console.errors;
  EXPECT_EQ(Session.HandOffUnix, c.unix_form);
  EXPECT_EQ(std::string(Session.BoardDomain), c.domain);
  DosCloseAll();
}

// Setting names and the word "unix" match in any letter case, and blanks or a CR around a value
// are dropped. "Unixish" shows that a matching start is not enough: an unknown form gives 0, the
// same as Waffle.
const SettingCase kSettingCases[] = {
    {"neither set", "", 0, ""},
    {"both set", "HandOff=Unix\nBoardDomain=bbs.example.org\n", 1, "bbs.example.org"},
    {"any case with blanks and CR", "handoff= unix \r\nboarddomain= bbs.example.org \n", 1, "bbs.example.org"},
    {"Waffle form", "HandOff=Waffle\n", 0, ""},
    {"unknown form", "HandOff=Unixish\n", 0, ""},
};

INSTANTIATE_TEST_SUITE_P(UnixHandOff, HandOffSettingTest, ::testing::ValuesIn(kSettingCases), ByCaseName());

// The address is passed as an argument to the mail program, where "-fcarol" would read as an
// option. A semicolon, which separates commands in a shell, is turned down too, as is an empty
// address.
TEST(OneAddressTest, BlanksCommasAndOptionsAreNotOneAddress) {
  struct Case {
    const char* address;
    bool one;
  } cases[] = {
      {"bob", true},
      {"carol@localhost", true},
      {"bob carol", false},
      {"Carol Smith carol@localhost", false},
      {"bob@localhost,carol@localhost", false},
      {"-fcarol", false},
      {"carol;id", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOneAddress(c.address), c.one) << c.address;
}

TEST(EncodedHeaderTextTest, NonAsciiBecomesFoldedEncodedWords) {
  EXPECT_EQ(EncodedHeaderText("Plain subject"), "Plain subject");
  EXPECT_EQ(EncodedHeaderText("Caf\xC3\xA9 au lait"), "=?UTF-8?Q?Caf=C3=A9_au_lait?=");
  std::string long_one;
  // Thirty two-byte letters encode to six characters each, such as "=C3=A9". That makes 180
  // characters, well past the 75 that RFC 2047 allows one encoded word, so the text has to be
  // split.
  for (int i = 0; i < 30; ++i) long_one += "\xC3\xA9";
  std::string encoded = EncodedHeaderText(long_one);
  std::size_t start = 0;
  while (start < encoded.size()) {
    // Words are joined by a newline and a blank, both skipped by the + 2 below; the last word has
    // no such separator and runs to the end.
    std::size_t end = encoded.find("\n ", start);
    std::string word = encoded.substr(start, end == std::string::npos ? std::string::npos : end - start);
    EXPECT_LE(word.size(), 75u);
    EXPECT_TRUE(word.starts_with("=?UTF-8?Q?") && word.ends_with("?=")) << word;
    // No character is split between words.
    EXPECT_EQ((word.size() - 12) % 6, 0u) << word;
    start = end == std::string::npos ? encoded.size() : end + 2;
  }
  EXPECT_NE(encoded.find("\n "), std::string::npos);
}

TEST(Rfc5322DateTest, DayMonthFourDigitYearAndZone) {
  FakeClock clock;
  clock.SetLocalTime(2026, 12, 1, 2, 9, 5, 7);  // Tuesday
  std::tm when = clock.LocalTime();
  // The offset is in seconds east of UTC: -18000 comes out as "-0500". The day 1 is padded to
  // "01".
  when.tm_gmtoff = -5 * 3600;
  EXPECT_EQ(Rfc5322Date(when), "Tue, 01 Dec 2026 09:05:07 -0500");
}

}  // namespace
