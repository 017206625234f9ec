// The message header record read back from its bytes, and its bytes from what was read.
#include <gtest/gtest.h>

#include <string>

#include "records/qwk_header.h"
#include "records/record_bytes.h"

namespace {

TEST(QwkHeaderRecordTest, FieldsLandAtTheirOffsetsAndReadBack) {
  QwkHeader header;
  header.status = '*';
  header.message_number = "17";
  header.date = "12-21-26";
  header.time = "10:40";
  header.to = "ALICE LIDDELL";
  // Thirty characters for a field of 25: the encoder must cut the name after TWENTY and not run on
  // into the subject.
  header.from = "A NAME LONGER THAN TWENTY-FIVE";
  header.subject = "Re: tea";
  header.block_count = "3";
  header.conference_number = 300;
  uint8_t bytes[qwk_header::kSize];
  EncodeQwkHeader(header, bytes);
  // 300 is 012Ch, stored low byte first as 2C 01. The test leaves the active flag unset, so the
  // E1h before it is the header's default.
  const std::string expected = std::string("*17     12-21-2610:40ALICE LIDDELL            ") +
                               "A NAME LONGER THAN TWENTYRe: tea                  " + std::string(20, ' ') +
                               "3     \xE1\x2C\x01   ";
  ASSERT_EQ(expected.size(), qwk_header::kSize);
  EXPECT_EQ(Bytes(bytes, sizeof bytes), expected);
  QwkHeader read = DecodeQwkHeader(bytes);
  EXPECT_EQ(read.to, "ALICE LIDDELL            ");
  EXPECT_EQ(read.from, "A NAME LONGER THAN TWENTY");
  EXPECT_EQ(read.block_count, "3     ");
  EXPECT_EQ(read.conference_number, 300);
  EXPECT_EQ(read.active_flag, qwk_header::kActive);
}

// Any bytes at all: a header is read whole and written back unchanged.
TEST(QwkHeaderRecordTest, AnyBytesRoundTrip) {
  // The seeds start the pattern at 00h, 65h, C3h and 9Bh. Its step of 37 is odd, so no value
  // occurs twice in 128 bytes and two swapped bytes would show.
  for (unsigned seed : {0u, 1u, 7u, 255u}) {
    std::string in = Pattern(qwk_header::kSize, seed);
    uint8_t out[qwk_header::kSize];
    EncodeQwkHeader(DecodeQwkHeader(reinterpret_cast<const uint8_t*>(in.data())), out);
    EXPECT_EQ(Bytes(out, sizeof out), in) << seed;
  }
}

}  // namespace
