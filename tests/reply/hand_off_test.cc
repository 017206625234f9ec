#include "reply/hand_off.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos_file.h"
#include "reply/reply_fixture.h"
#include "session/door_session.h"

namespace {

class HandOffTest : public ReplyTest {};

TEST_F(HandOffTest, IbmCharactersBecomePlainAscii) {
  struct Case {
    uint8_t in, out;
  } cases[] = {
      {'A', 'A'},  {'~', '~'},  {0x0A, 0x0A}, {0x82, 0x02}, {0xA8, '?'}, {0xAD, '!'}, {0xAE, '<'},
      {0xAF, '>'}, {0xB0, '|'}, {0xB3, '|'},  {0xBA, '|'},  {0xDB, '|'}, {0xDF, '|'}, {0xC4, '-'},
      {0xB4, '+'}, {0xB9, '+'}, {0xBB, '+'},  {0xC3, '+'},  {0xC5, '+'}, {0xDA, '+'}, {0xE0, 'A'},
      {0xE1, 'B'}, {0xF8, '*'}, {0xFA, '*'},  {0xFE, '*'},  {0xFD, '2'}, {0xFB, 0x7B}, {0xE3, 0x63},
  };
  for (const Case& c : cases) EXPECT_EQ(TranslateIbmChar(c.in), c.out) << std::hex << int(c.in);
}

TEST_F(HandOffTest, FromTemplateExpandsUserIdAndRealName) {
  struct Case {
    const char* tpl;
    const char* expected;
  } cases[] = {
      {"%A (%W)", "JOE (Joe Smith)"}, {"%X%A", "JOE"}, {"%A@board.example%", "JOE@board.example"},
      {"", ""},                       {"%%A", "A"},    {"plain", "plain"},
  };
  for (const Case& c : cases) {
    Session.FromTemplate = c.tpl;
    EXPECT_EQ(ExpandFromTemplate(), c.expected) << c.tpl;
  }
  // A real name cannot close the comment and add an address of its own.
  Session.FromTemplate = "%A (%W)";
  Session.RealName = "x) , sysop@host (";
  EXPECT_EQ(ExpandFromTemplate(), "JOE (x  sysop@host )");
  Session.RealName = "\"Q\" <q@x> \\";
  EXPECT_EQ(ExpandFromTemplate(), "JOE (Q q@x )");
  Session.FromTemplate = "%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A";
  Session.UserId = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  EXPECT_EQ(ExpandFromTemplate().size(), 255u);
}

TEST_F(HandOffTest, RecipientComesFromTheToLine) {
  struct Case {
    std::string text;
    bool crlf;
    std::string address;
    bool skip;
  } cases[] = {
      {"to:   joe\xE3rest", false, "joe", false},
      {"To: joe\r\nHello", true, "joe", false},
      {"To: joe\rHello", true, "joe", false},
      {"To: joe\r\nHello", false, "joe\r\nHello", true},  // a CR is no address character
      {"TO: bob@example.com  \xE3", false, "bob@example.com  ", false},
      {"To: jo\xC4" "e\xE3", false, "jo-e", false},
      {"To:", false, "", false},
      {"To:\xE3", false, "", false},
      {"Dear Joe\xE3", false, "", true},
      {"\xE3To: joe", false, "", true},
      {"To", false, "", true},
      {"", false, "", true},
      {"To: a.b+c=d%e!f_g-h@x.y joe", false, "a.b+c=d%e!f_g-h@x.y joe", false},
      // Anything a command interpreter would act on is refused.
      {"To: joe;touch /tmp/x\xE3", false, "joe;touch /tmp/x", true},
      {"To: joe > /tmp/x\xE3", false, "joe > /tmp/x", true},
      {"To: -oQ/tmp x\xE3", false, "-oQ/tmp x", true},
      {"To: joe -oQ/tmp\xE3", false, "joe -oQ/tmp", true},
      {"To: $(id)\xE3", false, "$(id)", true},
      {"To: `id`\xE3", false, "`id`", true},
      {"To: joe|cat\xE3", false, "joe|cat", true},
      {"To: \"joe\"\xE3", false, "\"joe\"", true},
      {"To: a\\b\xE3", false, "a\\b", true},
      {"To: joe\x01\xE3", false, "joe\x01", true},
      {"To: j\xAE" "o\xE3", false, "j<o", true},
  };
  for (const Case& c : cases) {
    bool skip = !c.skip;
    std::string got = ReadToAddress(reinterpret_cast<const uint8_t*>(c.text.data()),
                                    static_cast<int>(c.text.size()), c.crlf, skip);
    EXPECT_EQ(got, c.address) << c.text;
    EXPECT_EQ(skip, c.skip) << c.text;
  }
  // Only the bytes given are looked at.
  bool skip = false;
  EXPECT_EQ(ReadToAddress(reinterpret_cast<const uint8_t*>("To: joeXYZ"), 7, false, skip), "joe");
}

TEST_F(HandOffTest, CommandTailsFeedTheHandOffFileOnStandardInput) {
  std::string file(Session.MsgDir.view());
  file += "\\tessary.rnw";
  EXPECT_EQ(HandOffCommandTail(ReplyTarget::kNews, "ignored"), "/C RNews.Exe -v < " + file);
  EXPECT_EQ(HandOffCommandTail(ReplyTarget::kMail, "bob@example.com"), "/C RMail.Exe bob@example.com < " + file);
  EXPECT_EQ(HandOffCommandTail(ReplyTarget::kMail, "joe smith"), "/C RMail.Exe joe smith < " + file);
}

TEST_F(HandOffTest, HeaderLinesCannotBeAddedThroughSubjectOrRecipient) {
  DosStream* file = CreateHandOffFile();
  WriteHandOffHeader(file, ReplyTarget::kMail, "bob\r\nApproved: x", nullptr, "Hi\r\nApproved: yes\x1b[2J");
  DosClose(file);
  EXPECT_EQ(ReadFile(msgs + "/tessary.rnw").value_or(""),
            std::string(
            "From JOE  Mon, 21 Dec 26 10:49:25 EST\r\n"
            "To: bob  Approved: x\r\n"
            "From: JOE (Joe Smith)\r\n"
            "Subject: Hi  Approved: yes [2J\r\n"
            "X-Maildoor: Tessary 1.00r\r\n"
            "\r\n"));
}

TEST_F(HandOffTest, UnsafeAddressIsNeverRun) {
  EXPECT_FALSE(HandOffReply(ReplyTarget::kMail, "joe;touch " + dir.path() + "/x"));
  EXPECT_EQ(InterpreterRecord(), "");
  EXPECT_FALSE(PathExists(dir / "x"));
  EXPECT_FALSE(PathExists(refused));
}

TEST_F(HandOffTest, RefusedReplyIsKeptUnderANewName) {
  for (const char* body : {"first\n", "second\n"}) {
    DosStream* file = CreateHandOffFile();
    DosPuts(file, body);
    DosClose(file);
    EXPECT_FALSE(HandOffReply(ReplyTarget::kNews, ""));
  }
  EXPECT_EQ(KeptHandOffs(), (std::vector<std::string>{"first\r\n", "second\r\n"}));
  EXPECT_NE(Log().find("! RNews.Exe returned "), std::string::npos);
  EXPECT_NE(console.screen.find("It has been kept for the sysop.\n"), std::string::npos);
  EXPECT_EQ(console.screen.find("Message Imported"), std::string::npos);
  for (const std::string& name : ListDir(refused)) EXPECT_EQ(name.rfind("JOE-261221-104925-", 0), 0u) << name;
}

}  // namespace
