/*
 * Compares the CP437 conversions with the C library's iconv byte by byte, there and back, then
 * tries characters that have no CP437 byte and the UTF-8 encoder by itself.
 */
#include "base/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

// The C library's own IBM437 converter is the reference for every byte.
std::string LibraryUtf8(uint8_t byte) {
  iconv_t cd = iconv_open("UTF-8", "IBM437");
  // An empty result stands for a missing converter; the test below asserts against that first,
  // before it compares any byte.
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* inp = in;
  char* outp = out;
  size_t in_left = 1, out_left = sizeof out;
  iconv(cd, &inp, &in_left, &outp, &out_left);
  iconv_close(cd);
  // iconv lowers out_left by what it wrote, so the difference is the length: 8 - 5 = 3 bytes for
  // 0xB0, which is U+2591.
  return std::string(out, sizeof out - out_left);
}

TEST(Cp437Test, EveryByteMatchesTheLibraryConverterAndComesBack) {
  ASSERT_FALSE(LibraryUtf8('A').empty()) << "this C library has no IBM437 converter";
  for (int b = 0x20; b < 0x100; ++b) {
    if (b == 0x7F) continue;
    const auto byte = static_cast<uint8_t>(b);
    EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(byte))), LibraryUtf8(byte)) << std::hex << b;
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(byte)), b) << std::hex << b;
  }
}

TEST(Cp437Test, CharactersOutsideTheCodePageHaveNoByte) {
  for (char32_t ch : {char32_t{0x20AC}, char32_t{0x2014}, char32_t{0x201C}, char32_t{0x00C0}}) {
    EXPECT_EQ(UnicodeToCp437(ch), -1) << std::hex << static_cast<uint32_t>(ch);
  }
}

TEST(Cp437Test, Utf8FormsOfEachLength) {
  std::string out;
  // One character for each UTF-8 length, from one byte to four.
  for (char32_t ch : {char32_t{'a'}, char32_t{0xE9}, char32_t{0x2591}, char32_t{0x1F600}}) AppendUtf8(out, ch);
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x96\x91\xF0\x9F\x98\x80");
}

}  // namespace
