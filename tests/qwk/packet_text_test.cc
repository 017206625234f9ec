// Whole messages from today's news and mail through the packet writer, with
// the packet settings on and off.
#include <gtest/gtest.h>

#include "packet_check.h"
#include "qwk/control_files.h"
#include "qwk/packet_files.h"
#include "qwk_fixture.h"

namespace {

// A fixture that cannot be read yields "missing" and its name, so the comparison in the test fails
// with the name in its output.
std::string Fixture(const std::string& name) {
  return ReadFile(std::string(TESSARY_SOURCE_DIR) + "/tests/qwk/messages/" + name).value_or("missing " + name);
}

// Packs fixture messages with code page 437 switched on. The charset and the area are set before
// StartPacket, and a test then writes its message, packs it and calls AddBulletins before it reads
// the packet back.
class PacketTextTest : public QwkTest {
 protected:
  void SetUp() override {
    QwkTest::SetUp();
    Session.PacketCharset = 437;
    EnterArea(1, "cuisine");
    StartPacket();
  }
  /// The text of the message whose header is record `record`, padding dropped.
  std::string Text(uint32_t record) const {
    // The BlockCount includes the header itself, so the text is one record shorter: a count of 3
    // means two records, 256 bytes, beginning right after the header. stoi stops at the blanks
    // that pad the field.
    int blocks = std::stoi(HeaderFields(record).block_count);
    std::string text = Records(record + 1).substr(0, (blocks - 1) * kRecord);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
};

TEST_F(PacketTextTest, Utf8ArticleWithEncodedSubject) {
  PutMessage("1", Fixture("utf8_article"));
  Pack("1");
  AddBulletins();
  // The sender is put in capitals within the code page too: 82h becomes 90h and 87h becomes 80h.
  // The name is cut to 24 characters, one less than the field, and InField supplies the last
  // blank.
  EXPECT_EQ(HeaderFields(2).from, InField("REN\x90" "E FRAN\x80OIS-DUPONT <R", qwk_header::kFrom));
  // The subject is decoded before it is cut, so the 25 characters are those of the readable text
  // and not of its encoded form.
  EXPECT_EQ(HeaderFields(2).subject, "Caf\x82 au lait - a very lon");
  EXPECT_EQ(Text(2),
            "Path: news.example.net!feeder.example.org!not-for-mail\xE3"
            "From: Ren\x82" "e Fran\x87ois-Dupont <renee.francois-dupont@example.org>\xE3"
            "Newsgroups: fr.rec.cuisine\xE3"
            "Subject: Caf\x82 au lait - a very long subject line\xE3"
            "Date: Mon, 21 Dec 2026 08:15:42 +0100\xE3"
            "Message-ID: <caf-au-lait-1@example.org>\xE3\xE3"
            "Le caf\x82 \"au lait\" - 3,50 EUR - c'est tr\x8As bien...\xE3"
            "Se\xA4or Ono prefers o and l.\xE3");
  EXPECT_TRUE(CheckPacket(std::string(Session.MsgDir.view())).problems.empty());
}

TEST_F(PacketTextTest, QuotedPrintableLatin1Mail) {
  // Area 0 is the email area: PutMessage now writes joe.3, and the message goes into the packet
  // that SetUp started for area 1.
  EnterArea(0, "Email");
  PutMessage("3", Fixture("latin1_qp_mail"));
  Pack("3");
  AddBulletins();
  EXPECT_EQ(HeaderFields(2).subject, InField("R\x82sum\x82 f\x81r Montag", qwk_header::kSubject));
  EXPECT_EQ(Text(2),
            "From: J\x81rgen M\x81ller <juergen@example.de>\xE3"
            "To: joe@board.example\xE3"
            "Subject: R\x82sum\x82 f\x81r Montag\xE3"
            "Date: Sun, 20 Dec 2026 19:02:11 +0100\xE3\xE3"
            "Gr\x81\xE1" "e aus M\x81nchen,\xE3"
            "bitte die \x8Enderungen f\x81r J\x81rgen pr\x81" "fen. Dieser Satz ist absichtlich so lang, dass er "
            "umbrochen werden muss.\xE3");
}

TEST_F(PacketTextTest, Base64MultipartMailWithAttachment) {
  EnterArea(0, "Email");
  PutMessage("4", Fixture("multipart_base64_mail"));
  Pack("4");
  AddBulletins();
  // CP437 has no capital e with diaeresis: the letter stays as it is.
  EXPECT_EQ(HeaderFields(2).from, InField("ZO\x89 KRAUSE <ZOE@EXAMPLE.", qwk_header::kFrom));
  // The decoded text parts are packed as plain text; the attachment is replaced by one line with
  // its type, name and size in bytes.
  EXPECT_EQ(Text(2),
            "From: Zo\x89 Krause <zoe@example.com>\xE3"
            "To: joe@board.example\xE3"
            "Subject: Invoice - December\xE3"
            "Date: Tue, 22 Dec 2026 10:30:00 +0000\xE3\xE3"
            "Hi Joe,\xE3\xE3the invoice for \"Project \xEA\" is attached - 120 EUR in total.\xE3\xE3"
            "Cheers,\xE3Zo\x89\xE3"
            "[Part left out: application/pdf \"invoice-2026-12.pdf\", 1039 bytes]\xE3");
}

TEST_F(PacketTextTest, SplitCountsTheDecodedLines) {
  // 90 short lines travel as four lines of base64: the reader gets 90, so
  // the message is split after the 85th.
  std::string lines;
  for (int i = 0; i < 90; ++i) lines += "ab\r\n";
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  // 90 lines of 4 bytes are 360 bytes, a multiple of 3, so the loop never reads past the end and
  // no "=" padding is needed.
  for (size_t i = 0; i < lines.size(); i += 3) {
    uint32_t bits = (uint8_t(lines[i]) << 16) | (uint8_t(lines[i + 1]) << 8) | uint8_t(lines[i + 2]);
    // Three bytes become four digits of six bits, the highest first: "ab\r" is 61620Dh, which
    // gives 24, 22, 8 and 13, or "YWIN".
    for (int k = 3; k >= 0; --k) encoded += alphabet[(bits >> (6 * k)) & 63];
    // The 480 characters are broken after 76, 152 and 152 of them, which leaves 100 for the fourth
    // line.
    if (encoded.size() % 77 == 76) encoded += "\r\n";
  }
  PutMessage("5", "Subject: lines\r\nContent-Transfer-Encoding: base64\r\n\r\n" + encoded + "\r\n");
  Pack("5");
  AddBulletins();
  PacketCheckResult check = CheckPacket(std::string(Session.MsgDir.view()));
  EXPECT_TRUE(check.problems.empty());
  // Counted as stored, the message would have too few lines to be split; two headers show that the
  // count runs over the decoded text.
  ASSERT_EQ(check.headers.size(), 2u);
}

TEST_F(PacketTextTest, SettingOffKeepsTheStoredBytes) {
  Session.PacketCharset = 0;
  PutMessage("1", Fixture("utf8_article"));
  Pack("1");
  AddBulletins();
  // Without conversion only the ASCII letters are raised to capitals; the two-byte UTF-8 letters
  // pass unchanged and take two places each of the field.
  EXPECT_EQ(HeaderFields(2).from, InField("REN\xC3\xA9" "E FRAN\xC3\xA7OIS-DUPONT", qwk_header::kFrom));
  EXPECT_EQ(HeaderFields(2).subject, "=?UTF-8?Q?Caf=C3=A9_au_la");
  EXPECT_NE(Text(2).find("Le caf\xC3\xA9 \xE2\x80\x9C" "au lait"), std::string::npos);
}

// Runs with LongHeaders on. SetUp calls QwkTest::SetUp and skips the one of PacketTextTest, which
// would choose code page 437 and start the packet before LongHeaders is set. Tests that depend on
// the charset set it themselves.
class LongHeadersTest : public PacketTextTest {
 protected:
  void SetUp() override {
    QwkTest::SetUp();
    Session.LongHeaders = 1;
    EnterArea(1, "history");
    StartPacket();
  }
};

TEST_F(LongHeadersTest, LongFieldsComeInFullAtTheHeadOfTheText) {
  PutMessage("1", Fixture("long_fields_article"));
  Pack("1");
  AddBulletins();
  // The fixed fields are filled and cut as usual; the full values stand in lines ahead of the
  // text, closed by an empty line, and the article's own header follows.
  EXPECT_EQ(HeaderFields(2).from, InField("MARGARET.HAMILTON-WARD@L", qwk_header::kFrom));
  EXPECT_EQ(HeaderFields(2).subject, "Re: Guidance computer res");
  EXPECT_TRUE(Text(2).starts_with("From: margaret.hamilton-ward@lunar.example.org\xE3"
                                  "Subject: Re: Guidance computer restart alarms in the final descent...\xE3\xE3"
                                  "Path: news.example.net!not-for-mail\xE3"));
  // The reader learns from this file that the lines stand for the fields
  // (and which areas are joined).
  EXPECT_EQ(Packet("TOREADER.EXT"), "AREA 1 aO\r\n");
  EXPECT_TRUE(CheckPacket(std::string(Session.MsgDir.view())).problems.empty());
}

TEST_F(LongHeadersTest, FieldsThatFitGetNoLines) {
  // The subject has exactly 25 characters and fills its field without being cut. The From and
  // Subject lines expected below are therefore the article's own, with nothing put ahead of them.
  PutMessage("2", "From: ann@host.example (Ann)\r\nSubject: Exactly twenty-five chars\r\n\r\nHi.\r\n");
  Pack("2");
  AddBulletins();
  EXPECT_EQ(Text(2), "From: ann@host.example (Ann)\xE3Subject: Exactly twenty-five chars\xE3\xE3Hi.\xE3");
}

TEST_F(LongHeadersTest, WithTheCharsetTheLinesAreInCodePage437) {
  Session.PacketCharset = 437;
  PutMessage("3", Fixture("utf8_article"));
  Pack("3");
  AddBulletins();
  EXPECT_EQ(HeaderFields(2).subject, "Caf\x82 au lait - a very lon");
  EXPECT_TRUE(Text(2).starts_with("From: Ren\x82" "e Fran\x87ois-Dupont <renee.francois-dupont@example.org>\xE3"
                                  "Subject: Caf\x82 au lait - a very long subject line\xE3\xE3Path: "));
}

// E3h ends a line for a reader: a poster's E3h (or a control byte) in a
// header would end a QWKE line there and begin a forged one.
TEST_F(LongHeadersTest, NoBytesOfTheArticleEndOrBeginAHeaderLine) {
  Session.PacketCharset = 0;
  PutMessage("4", "From: mallory@host.example (Mallory Mallory Mallory\xE3To: JOE)\r\n"
                  "Subject: A long subject that needs its line\xE3" "From: SYSOP\x01\r\n"
                  "X-Short: tiny\xE3To: JOE\r\n\r\nBody\xE3line.\r\n");
  Pack("4");
  AddBulletins();
  std::string text = Text(2);
  // The added lines end at the first empty line, that is, at two E3h in a row.
  std::string head = text.substr(0, text.find("\xE3\xE3"));
  // The E3h inside each value has become a blank, so what followed it stays on the same line, and
  // the 01h after SYSOP leaves no trace.
  EXPECT_EQ(head, "From: Mallory Mallory Mallory To: JOE\xE3Subject: A long subject that needs its line From: SYSOP");
  EXPECT_EQ(text.find("\xE3To: JOE"), std::string::npos) << text;
  EXPECT_EQ(text.find("\xE3" "From: SYSOP"), std::string::npos) << text;
  // Header lines of the article that are not repeated at the head are cleaned the same way, since
  // they too stand above the body.
  EXPECT_NE(text.find("X-Short: tiny To: JOE\xE3\xE3"), std::string::npos) << text;
  // The text below the header lines is the poster's, as it was.
  EXPECT_NE(text.find("Body\xE3line."), std::string::npos) << text;
  for (const std::string& field : {HeaderFields(2).from, HeaderFields(2).subject, HeaderFields(2).to}) {
    EXPECT_EQ(field.find_first_of(std::string("\xE3\x01", 2)), std::string::npos) << field;
  }
}

TEST_F(PacketTextTest, WithoutLongHeadersThePacketIsPlainQwk) {
  PutMessage("1", Fixture("utf8_article"));
  Pack("1");
  AddBulletins();
  EXPECT_TRUE(Text(2).starts_with("Path: "));
  EXPECT_EQ(Packet("TOREADER.EXT"), "<none>");
}

}  // namespace
