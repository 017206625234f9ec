/*
 * Keeps a running count of requested bytes, raised by DosAlloc and lowered by DosFree, and tests
 * it against an optional limit.
 */
#include "platform/dos_heap.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/dos_env.h"

namespace {

// Each block carries its size in front, so that the limit can be kept exactly.
constexpr std::size_t kHeader = alignof(std::max_align_t);
// A ceiling on in_use, not a remaining budget: with 300 bytes held, DosSetHeapLimit(1000) stores
// 1300.
std::size_t limit = SIZE_MAX;
std::size_t in_use = 0;

}  // namespace

void* DosAlloc(std::size_t size) {
  // Checking size > limit first keeps limit - size from wrapping; at limit 1300 with 400 in use,
  // 900 passes and 901 fails.
  if (limit != SIZE_MAX && (size > limit || in_use > limit - size)) {
    errno = ENOMEM;
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (block == nullptr) {
    errno = ENOMEM;
    return nullptr;
  }
  std::memcpy(block, &size, sizeof size);
  in_use += size;
  return block + kHeader;
}

void DosFree(void* p) {
  if (p == nullptr) return;
  // The pointer must come from DosAlloc, as its size is read from just before it.
  auto* block = static_cast<unsigned char*>(p) - kHeader;
  std::size_t size;
  std::memcpy(&size, block, sizeof size);
  in_use -= size;
  std::free(block);
}

void DosSetHeapLimit(std::size_t bytes) {
  limit = bytes == SIZE_MAX ? SIZE_MAX : in_use + bytes;
}

uint32_t DosHeapAvailable() {
  if (limit == SIZE_MAX) return DosHeapFree();
  std::size_t left = limit > in_use ? limit - in_use : 0;
  return left > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(left);
}
