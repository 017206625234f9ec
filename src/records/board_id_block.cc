/*
 * Moves the block between its bytes and a string, and cuts the id from that string.
 */
#include "records/board_id_block.h"

void EncodeBoardIdBlock(const BoardIdBlock& block, uint8_t* bytes) {
  PutField(bytes, board_id_block::kBoardId, block.board_id);
}

BoardIdBlock DecodeBoardIdBlock(const uint8_t* bytes) {
  return {std::string(FieldBytes(bytes, board_id_block::kBoardId))};
}

std::string_view BoardIdOf(const BoardIdBlock& block) {
  std::string_view id = block.board_id;
  // The length 2 keeps the NUL in the set; the result points into block's string.
  return id.substr(0, id.find_first_of(std::string_view(" \0", 2)));
}
