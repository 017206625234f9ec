#include "qwk/packet_charset.h"

#include <gtest/gtest.h>

#include "qwk/mime_body.h"

namespace {

std::string Cp437(const std::string& utf8) {
  std::string out;
  AppendAsCp437(out, utf8);
  return out;
}

TEST(PacketCharsetTest, CharactersCodePage437HasAndLacks) {
  const struct {
    const char* utf8;
    const char* cp437;
  } cases[] = {
      {"caf\xC3\xA9 na\xC3\xAFve \xC3\x85ngstr\xC3\xB6m", "caf\x82 na\x8B" "ve \x8Fngstr\x94m"},
      {"\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\x98single\xE2\x80\x99", "\"quoted\" 'single'"},
      {"a\xE2\x80\x94" "b\xE2\x80\x93" "c\xE2\x88\x92" "d", "a-b-c-d"},
      {"3,50 \xE2\x82\xAC", "3,50 EUR"},
      {"\xC5\x91\xC5\x82\xC5\x8C\xC4\x8D \xC5\x92uvre", "olOc OEuvre"},
      {"\xC2\xAB\xC2\xBD\xC2\xBB \xCE\xA9 \xC3\x9F", "\xAE\xAB\xAF \xEA \xE1"},
      // pi's CP437 byte is the QWK line end; the smiley's is a control byte.
      {"\xCF\x80 \xE2\x98\xBA \xE2\x80\xA2 \xE2\x80\xA6", "pi ? * ..."},
      // no Unicode character CP437 could spell: one '?' each, none dropped
      {"\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80", "?? ?"},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437(c.utf8), c.cp437) << c.utf8;
}

TEST(PacketCharsetTest, SourceSetIsDeclaredElseUtf8ElseLatin1) {
  const struct {
    const char* bytes;
    const char* declared;
    const char* cp437;
  } cases[] = {
      {"\xA4 5", "ISO-8859-15", "EUR 5"},
      {"\xA4 5", "iso-8859-1", "? 5"},  // the currency sign, which CP437 lacks
      {"\x93quoted\x94", "windows-1252", "\"quoted\""},
      {"caf\xC3\xA9", "", "caf\x82"},
      {"caf\xE9", "", "caf\x82"},
      // a declared set the text is not valid in, and one nobody knows
      {"caf\xC3\xA9", "us-ascii", "caf\x82"},
      {"caf\xE9", "x-no-such-set", "caf\x82"},
      // an overlong form and a lone continuation byte are not UTF-8
      {"\xC0\xAF\x80", "", "A-?"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToCp437(c.bytes, c.declared), c.cp437) << c.bytes << " " << c.declared;
}

TEST(PacketCharsetTest, EncodedWordsInHeaderValues) {
  const struct {
    const char* value;
    const char* utf8;
  } cases[] = {
      {"=?UTF-8?Q?Caf=C3=A9_au_lait_=E2=80=94_a_very_long_subject_line?=",
       "Caf\xC3\xA9 au lait \xE2\x80\x94 a very long subject line"},
      {"=?UTF-8?B?Wm/DqyBLcmF1c2U=?= <zoe@example.com>", "Zo\xC3\xAB Krause <zoe@example.com>"},
      {"Re: =?iso-8859-1?q?R=E9sum=E9?=  =?ISO-8859-1?Q?_f=FCr?= x", "Re: R\xC3\xA9sum\xC3\xA9 f\xC3\xBCr x"},
      {"=?utf-8*en?q?hello?=", "hello"},
      // not encoded words: left as they stand
      {"=?UTF-8?Q?has blank?= and =? lone", "=?UTF-8?Q?has blank?= and =? lone"},
      {"plain R\xC3\xA9" "n\xC3\xA9" "e", "plain R\xC3\xA9n\xC3\xA9" "e"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeHeaderValue(c.value, ""), c.utf8) << c.value;
}

TEST(PacketCharsetTest, TransferEncodings) {
  EXPECT_EQ(DecodeQuotedPrintable("Gr=FC=DFe, soft=\nbreak=20\nend="), "Gr\xFC\xDF" "e, softbreak \nend");
  EXPECT_EQ(DecodeQuotedPrintable("a = b =4"), "a = b =4");
  EXPECT_EQ(DecodeBase64("SGVs\nbG8=\n"), "Hello");
  EXPECT_EQ(DecodeBase64("SGVsbA"), "Hell");
}

TEST(PacketCharsetTest, PlainAsciiMessageStaysByteForByte) {
  const std::string message = "From: a@b (A)\nSubject: folded\n  subject\nContent-Type: text/plain; charset=utf-8\n\nbody\n";
  EXPECT_EQ(MessageAsCp437(message), message);
}

TEST(PacketCharsetTest, SinglePartBodyOtherThanPlainTextIsOneLine) {
  EXPECT_EQ(MessageAsCp437("Subject: x\nContent-Type: text/html; charset=utf-8\n\n<p>caf\xC3\xA9</p>\n"),
            "Subject: x\n\n[Part left out: text/html, 13 bytes]\n");
}

TEST(PacketCharsetTest, DecodedControlBytesAndLineEnds) {
  // base64 of "a\r\nb\x1A" "c\r\n": CR LF as LF, Ctrl-Z (which would end the text) as '?'
  EXPECT_EQ(MessageAsCp437("Subject: =?UTF-8?Q?two=0Alines?=\nContent-Transfer-Encoding: base64\n\nYQ0KYhpjDQo=\n"),
            "Subject: two lines\n\na\nb?c\n");
}

// Found by the fuzzer: a type or name with control bytes made them part of the
// text, a NUL among them.
TEST(PacketCharsetTest, PartLineHoldsNoControlBytes) {
  using namespace std::string_literals;
  EXPECT_EQ(MessageAsCp437("Content-Type:\x01\0 image/gif; name=\"a\x1A\tb\"\n\nGIF\n"s),
            "\n[Part left out:    image/gif \"a  b\", 4 bytes]\n");
}

TEST(PacketCharsetTest, MultipartsNestedTooDeepAreOnePart) {
  std::string message = "Content-Type: multipart/mixed; boundary=b0\n\n";
  for (int i = 1; i <= 40; ++i) message += "--b" + std::to_string(i - 1) + "\nContent-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\n\n";
  message += "--b40\n\nDeep text.\n";
  std::string out = MessageAsCp437(message);
  EXPECT_EQ(out.find("Deep text."), std::string::npos);
  EXPECT_NE(out.find("[Part left out: multipart/mixed, "), std::string::npos) << out;
}

}  // namespace
