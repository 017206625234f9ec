// The index record read back from its bytes, and its bytes from what was read.
#include <gtest/gtest.h>

#include <string>

#include "records/index_record.h"
#include "records/record_bytes.h"

namespace {

TEST(IndexRecordTest, RecordsRoundTrip) {
  const struct {
    IndexRecord record;
    std::string bytes;
  } cases[] = {
      {{2, 0}, std::string("\x00\x00\x00\x82\x00", 5)},
      {{1000, 45}, std::string("\x00\x00\x7A\x8A\x2D", 5)},
      {{65535, 254}, std::string("\x00\xFF\x7F\x90\xFE", 5)},
  };
  for (const auto& c : cases) {
    uint8_t bytes[index_record::kSize];
    EncodeIndexRecord(c.record, bytes);
    EXPECT_EQ(Bytes(bytes, sizeof bytes), c.bytes) << c.record.record_number;
    IndexRecord read = DecodeIndexRecord(bytes);
    EXPECT_EQ(read.record_number, c.record.record_number);
    EXPECT_EQ(read.conference, c.record.conference);
  }
}

}  // namespace
