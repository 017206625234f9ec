// The heap the door allocates its buffers and list entries from. Like DOS's
// conventional memory it can be given a limit, so that a board can run the door
// in a bounded amount of memory and running out is a path that can be taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

/// Allocates size bytes; nullptr (errno ENOMEM) when the heap is exhausted.
void* DosAlloc(std::size_t size);

/// Releases a block from DosAlloc (nullptr is fine).
void DosFree(void* block);

/// The deleter of DosBlock.
struct DosBlockFreer {
  void operator()(void* block) const { DosFree(block); }
};

/// A block from DosAlloc with one owner, freed when the owner goes; T may be
/// an array type (DosBlock<uint8_t[]>).
template <typename T>
using DosBlock = std::unique_ptr<T, DosBlockFreer>;

/// Limits what DosAlloc may hand out in all, counted from now; SIZE_MAX lifts it.
void DosSetHeapLimit(std::size_t bytes);

/// What DosAlloc can still hand out under the limit (the system's free memory
/// when there is none), capped to 32 bits.
uint32_t DosHeapAvailable();
