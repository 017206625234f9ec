
/*
 * Follows a reply from the caller's text to the program that delivers it. Characters are brought
 * down to ASCII, the sender is built from a template and the recipient is taken from the "To:"
 * line and judged. Header and body go into one hand-off file, which the command line feeds to the
 * mail or news program on standard input. The tests set the global Session before they call,
 * because the functions take the user, the template and the directories from there. A reply that
 * is not taken has to end up kept, and an address that is refused must not reach the command
 * interpreter.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/cp437.h"
#include "base/door_session.h"
#include "platform/dos_file.h"
#include "reply/hand_off_file.h"
#include "reply/hand_off_form.h"
#include "reply/hand_off_run.h"
#include "reply/recipient.h"
#include "reply/reply_fixture.h"

namespace {

class HandOffTest : public ReplyTest {};

// Code page 437's upper half as the glyphs a reader shows, sixteen to a row,
// beside the ASCII characters the hand-off carries for them.
TEST_F(HandOffTest, IbmCharactersBecomeTheNearestPlainAscii) {
  struct Row {
    const char* glyphs;
    const char* ascii;
  } rows[] = {
      {"ÇüéâäàåçêëèïîìÄÅ", "CueaaaaceeeiiiAA"}, {"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ", "EaAooouuyOUcLYPf"},
      {"áíóúñÑªº¿⌐¬½¼¡«»", "aiounNao?--?\?!<>"}, {"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐", "||||++++++|+++++"},
      {"└┴┬├─┼╞╟╚╔╩╦╠═╬╧", "++++-+++++++++++"}, {"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀", "+++++++++++|||||"},
      {"αßΓπΣσµτΦΘΩδ∞φε∩", "ABGpSsutFOOd?fe?"}, {"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0", "=+><?\?/~***vn2* "},
  };
  for (int row = 0; row < 8; ++row) {
    std::string bytes;
    // Row and column give the byte: row 0 starts at 80h, and row 7 ends at 80h + 112 + 15 = FFh.
    for (int i = 0; i < 16; ++i) bytes += static_cast<char>(0x80 + 16 * row + i);
    // The glyph table is checked first, and a mismatch stops the test: the replacements are only
    // meaningful if the glyph above each one belongs to the same byte.
    ASSERT_EQ(Cp437ToUtf8(bytes), rows[row].glyphs) << "row " << row;
    for (int i = 0; i < 16; ++i) {
      auto b = static_cast<uint8_t>(bytes[i]);
      EXPECT_EQ(TranslateIbmChar(b), static_cast<uint8_t>(rows[row].ascii[i])) << std::hex << int(b);
    }
  }
  // ASCII passes unchanged, and nothing from 80h up becomes a control byte.
  for (int b = 0; b < 0x80; ++b) EXPECT_EQ(TranslateIbmChar(static_cast<uint8_t>(b)), b);
  for (int b = 0x80; b < 0x100; ++b) {
    uint8_t out = TranslateIbmChar(static_cast<uint8_t>(b));
    EXPECT_TRUE(out >= 0x20 && out < 0x7F) << std::hex << b;
  }
}

TEST_F(HandOffTest, FromTemplateExpandsUserIdAndRealName) {
  // %A gives the user id and %W the real name. A percent sign with any other character is dropped
  // together with it, so "%%A" loses both signs and leaves a plain A. A lone percent sign at the
  // end is dropped too.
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
  // Parentheses, commas, quotes, angle brackets and backslashes are taken out of the name, while
  // blanks stay. That is why two blanks remain where the comma stood.
  Session.RealName = "x) , sysop@host (";
  EXPECT_EQ(ExpandFromTemplate(), "JOE (x  sysop@host )");
  Session.RealName = "\"Q\" <q@x> \\";
  EXPECT_EQ(ExpandFromTemplate(), "JOE (Q q@x )");
  Session.FromTemplate = "%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A%A";
  // The id has 25 letters, so the limit of 255 falls inside the eleventh copy: ten copies make
  // 250, and five letters more fill the result.
  Session.UserId = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  EXPECT_EQ(ExpandFromTemplate().size(), 255u);
}

// Waffle's programs read code page 437: a UTF-8 name is written in it, and a
// name already in it stays as it is.
TEST_F(HandOffTest, TheRealNameGoesInAsCodePage437) {
  Session.FromTemplate = "%A (%W)";
  // The first name is UTF-8: C3 BC becomes 81h, and the euro sign, which code page 437 lacks,
  // becomes a question mark. In the second, 81h cannot start a UTF-8 character, so the name is
  // taken as already converted.
  for (const char* name : {"J\xC3\xBCrgen \xE2\x82\xAC", "J\x81rgen ?"}) {
    Session.RealName = name;
    EXPECT_EQ(ExpandFromTemplate(), "JOE (J\x81rgen ?)") << name;
  }
}

TEST_F(HandOffTest, RecipientComesFromTheToLine) {
  constexpr RecipientCheck kAllowed = RecipientCheck::kAllowed, kNoTo = RecipientCheck::kNoToLine,
                           kRefused = RecipientCheck::kNotAllowed;
  // The flag says whether CR and LF end a line; otherwise only E3h does. Characters are translated
  // before the address is judged, so AEh turns into "<" and is refused. The literal after \xC4 is
  // split because the "e" would be read as another hex digit.
  struct Case {
    std::string text;
    bool crlf;
    std::string address;
    RecipientCheck check;
  } cases[] = {
      {"to:   joe\xE3rest", false, "joe", kAllowed},
      {"To: joe\r\nHello", true, "joe", kAllowed},
      {"To: joe\rHello", true, "joe", kAllowed},
      {"To: joe\r\nHello", false, "joe\r\nHello", kRefused},  // a CR is no address character
      {"TO: bob@example.com  \xE3", false, "bob@example.com  ", kAllowed},
      {"To: jo\xC4" "e\xE3", false, "jo-e", kAllowed},
      {"To: Ren\x82@example.com\xE3", false, "Rene@example.com", kAllowed},
      {"To:", false, "", kAllowed},
      {"To:\xE3", false, "", kAllowed},
      {"Dear Joe\xE3", false, "", kNoTo},
      {"\xE3To: joe", false, "", kNoTo},
      {"To", false, "", kNoTo},
      {"", false, "", kNoTo},
      {"To: a.b+c=d%e!f_g-h@x.y joe", false, "a.b+c=d%e!f_g-h@x.y joe", kAllowed},
      // The two forms readers write: the address alone is handed over.
      {"To: Bob Smith <bob@example.com>\xE3", false, "bob@example.com", kAllowed},
      {"To: bob@example.com (Bob Smith)\r\n", true, "bob@example.com", kAllowed},
      {"To: Bob <bob;touch /tmp/x>\xE3", false, "bob;touch /tmp/x", kRefused},
      // Anything a command interpreter would act on is refused.
      {"To: joe;touch /tmp/x\xE3", false, "joe;touch /tmp/x", kRefused},
      {"To: joe > /tmp/x\xE3", false, "joe > /tmp/x", kRefused},
      {"To: -oQ/tmp x\xE3", false, "-oQ/tmp x", kRefused},
      {"To: joe -oQ/tmp\xE3", false, "joe -oQ/tmp", kRefused},
      // Words of address characters alone, refused for the leading "-" alone.
      {"To: -bi joe\xE3", false, "-bi joe", kRefused},
      {"To: joe -oi\xE3", false, "joe -oi", kRefused},
      {"To: $(id)\xE3", false, "$(id)", kRefused},
      {"To: `id`\xE3", false, "`id`", kRefused},
      {"To: joe|cat\xE3", false, "joe|cat", kRefused},
      {"To: \"joe\"\xE3", false, "\"joe\"", kRefused},
      {"To: a\\b\xE3", false, "a\\b", kRefused},
      {"To: joe\x01\xE3", false, "joe\x01", kRefused},
      {"To: j\xAE" "o\xE3", false, "j<o", kRefused},
  };
  for (const Case& c : cases) {
    // The result starts as a value other than the expected one, so a call that forgets to set it
    // fails.
    RecipientCheck check = c.check == kAllowed ? kRefused : kAllowed;
    std::string got = ReadToAddress(reinterpret_cast<const uint8_t*>(c.text.data()),
                                    static_cast<int>(c.text.size()), c.crlf, check);
    EXPECT_EQ(got, c.address) << c.text;
    EXPECT_EQ(check, c.check) << c.text;
  }
  // Only the bytes given are looked at.
  RecipientCheck check = RecipientCheck::kNoToLine;
  // Seven bytes cover "To: joe", and the end of the buffer ends the address like a line end.
  EXPECT_EQ(ReadToAddress(reinterpret_cast<const uint8_t*>("To: joeXYZ"), 7, false, check), "joe");
}

TEST_F(HandOffTest, RecipientFormsGiveTheAddressAlone) {
  // Only the form is taken apart here, and no address is refused. Blanks inside the angle brackets
  // are trimmed and nested parentheses are matched, but text that fits neither form comes back
  // untouched, even with its trailing blank.
  struct Case {
    const char* written;
    const char* address;
  } cases[] = {
      {"Bob Smith <bob@example.com>", "bob@example.com"},
      {"  \"Smith, Bob\" < bob@example.com >  ", "bob@example.com"},
      {"<bob@example.com>", "bob@example.com"},
      {"bob@example.com (Bob Smith)", "bob@example.com"},
      {"bob@example.com (Bob (the) Smith)", "bob@example.com"},
      {"bob@example.com", "bob@example.com"},
      {"bob joe ", "bob joe "},
      // Not one of the forms: as written, for the address rule to judge.
      {"(Bob Smith)", "(Bob Smith)"},
      {"Bob <bob@example.com> x", "Bob <bob@example.com> x"},
      {"Bob <bob@example.com> <joe@example.com>", "Bob <bob@example.com> <joe@example.com>"},
      {"bob (Bob", "bob (Bob"},
      {"$(id)", "$(id)"},
  };
  for (const Case& c : cases) EXPECT_EQ(BareAddress(c.written), c.address) << c.written;
}

TEST_F(HandOffTest, CommandTailsFeedTheHandOffFileOnStandardInput) {
  std::string file(Session.MsgDir.view());
  // The path needs a backslash, since it is read by a DOS command interpreter, where a slash
  // introduces a switch.
  file += "\\tessary.rnw";
  // News has no recipient on its command line, so the address passed in is left out.
  EXPECT_EQ(HandOffCommandTail(ReplyTarget::kNews, "ignored"), "/C RNews.Exe -v < " + file);
  EXPECT_EQ(HandOffCommandTail(ReplyTarget::kMail, "bob@example.com"), "/C RMail.Exe bob@example.com < " + file);
  // Words in the address become separate arguments, which is why the recipient check has to look
  // at every word for a leading "-".
  EXPECT_EQ(HandOffCommandTail(ReplyTarget::kMail, "joe smith"), "/C RMail.Exe joe smith < " + file);
}

TEST_F(HandOffTest, HeaderLinesCannotBeAddedThroughSubjectOrRecipient) {
  DosStream* file = CreateHandOffFile();
  // CR, LF and the escape character each become one blank, so a line break leaves two. The
  // smuggled "Approved:" stays inside its own line and never starts a header.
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
  // If the command were run, the part after the semicolon would create the file x. The three
  // checks below show that the interpreter was not started and that nothing was set aside.
  EXPECT_EQ(HandOffReply(ReplyTarget::kMail, "joe;touch " + dir.path() + "/x", "<t@x>"), HandOffResult::kNotTaken);
  EXPECT_EQ(InterpreterRecord(), "");
  EXPECT_FALSE(PathExists(dir / "x"));
  EXPECT_FALSE(PathExists(refused));
}

TEST_F(HandOffTest, RefusedReplyIsKeptUnderANewName) {
  // Both rounds use the same hand-off file name, user and time, so the second reply would
  // overwrite the first if the kept name were built from those alone.
  for (const char* body : {"first\n", "second\n"}) {
    DosStream* file = CreateHandOffFile();
    DosPuts(file, body);
    DosClose(file);
    EXPECT_EQ(HandOffReply(ReplyTarget::kNews, "", "<t@x>"), HandOffResult::kNotTaken);
  }
  // Both texts must survive, with the line ends the stream wrote as CR LF.
  EXPECT_EQ(KeptHandOffs(), (std::vector<std::string>{"first\r\n", "second\r\n"}));
  EXPECT_NE(Log().find("! RNews.Exe returned "), std::string::npos);
  EXPECT_NE(console.screen.find("It has been kept for the sysop.\n"), std::string::npos);
  EXPECT_EQ(console.screen.find("Message Imported"), std::string::npos);
  // User, date and time make up the start of the name; what follows the last dash tells the two
  // apart.
  for (const std::string& name : ListDir(refused)) EXPECT_EQ(name.rfind("JOE-261221-104925-", 0), 0u) << name;
}

}  // namespace
