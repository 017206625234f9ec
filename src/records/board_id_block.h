// The first 128-byte block of a reply messages file: the id of the board its
// replies were written for, blank-padded. Readers put more after the id (the
// board's name, a date, NULs), so only the first word names the board; the
// rest is carried as it came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/qwk_header.h"
#include "records/record_field.h"

namespace board_id_block {
constexpr RecordField kBoardId{0, 128};
constexpr std::size_t kSize = 128;
constexpr RecordField kFields[] = {kBoardId};
static_assert(TilesRecord(kFields, kSize));
// The block is the file's first record: the replies' headers follow at its end.
static_assert(kSize == qwk_header::kSize);
}  // namespace board_id_block

/// The block's text as the field's bytes (the encoder pads and cuts it, the
/// decoder gives it whole, padding included).
struct BoardIdBlock {
  std::string board_id;
};

/// Lays the block out in its 128 bytes.
void EncodeBoardIdBlock(const BoardIdBlock& block, uint8_t* bytes);

/// Reads the block from its 128 bytes.
BoardIdBlock DecodeBoardIdBlock(const uint8_t* bytes);

/// The id the block names: its first word, up to a blank or a NUL.
std::string_view BoardIdOf(const BoardIdBlock& block);
