// The reply packet's first block read back from its bytes, and its bytes from what was read.
#include <gtest/gtest.h>

#include <string>

#include "records/board_id_block.h"
#include "records/record_bytes.h"

namespace {

TEST(BoardIdBlockTest, TheIdIsBlankPaddedAndAnyBlockRoundTrips) {
  uint8_t bytes[board_id_block::kSize];
  EncodeBoardIdBlock({"TESTBBS"}, bytes);
  EXPECT_EQ(Bytes(bytes, sizeof bytes), "TESTBBS" + std::string(121, ' '));
  for (unsigned seed : {0u, 3u, 200u}) {
    std::string in = Pattern(board_id_block::kSize, seed);
    EncodeBoardIdBlock(DecodeBoardIdBlock(reinterpret_cast<const uint8_t*>(in.data())), bytes);
    EXPECT_EQ(Bytes(bytes, sizeof bytes), in) << seed;
  }
}

}  // namespace
