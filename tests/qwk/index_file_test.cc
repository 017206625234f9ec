/*
 * Checks the conversion of index record numbers to four-byte MBF singles and back.
 */
#include "qwk/index_file.h"

#include <gtest/gtest.h>

#include "packet_check.h"

namespace {

TEST(MbfSingleTest, RecordNumbersConvertExactly) {
  const struct {
    float value;
    std::array<uint8_t, 4> bytes;
  } cases[] = {
      {2, {0x00, 0x00, 0x00, 0x82}},   {3, {0x00, 0x00, 0x40, 0x82}},    {4, {0x00, 0x00, 0x00, 0x83}},
      {10, {0x00, 0x00, 0x20, 0x84}},  {100, {0x00, 0x00, 0x48, 0x87}},  {1000, {0x00, 0x00, 0x7A, 0x8A}},
      {65535, {0x00, 0xFF, 0x7F, 0x90}}, {0, {0x00, 0x00, 0x00, 0x00}}, {-2, {0x00, 0x00, 0x80, 0x82}},
  };
  for (const auto& c : cases) {
    // Fixed bytes are compared as well as the way back, since a round trip alone would hide a
    // mistake that both conversions share.
    EXPECT_EQ(ToMbfSingle(c.value), c.bytes) << c.value;
    EXPECT_EQ(FromMbfSingle(c.bytes.data()), c.value) << c.value;
  }
}

}  // namespace
