// The owner of a heap block.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/dos_heap.h"

namespace {

TEST(DosOwners, ABlockGoesBackToTheHeapWithItsOwner) {
  DosSetHeapLimit(64);
  {
    DosBlock<uint8_t[]> block(static_cast<uint8_t*>(DosAlloc(64)));
    ASSERT_NE(block, nullptr);
    // The live block takes up the whole 64-byte limit, so even one more byte is refused.
    EXPECT_EQ(DosAlloc(1), nullptr);
  }
  // This fits only if leaving the scope freed the first 64 bytes.
  DosBlock<uint8_t[]> again(static_cast<uint8_t*>(DosAlloc(64)));
  EXPECT_NE(again, nullptr);
  again.reset();
  DosSetHeapLimit(SIZE_MAX);
}

}  // namespace
