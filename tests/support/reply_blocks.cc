/*
 * Builds reply packet blocks for tests by filling a header record and encoding it to bytes. Reply
 * pads the text first, because the header's block count comes from the padded size. ReplyHeader
 * keeps the count it is handed, true or not.
 */
#include "support/reply_blocks.h"

#include "records/board_id_block.h"

namespace {

// The explicit length keeps zero bytes; the array must hold at least qwk_header::kSize bytes.
std::string Block(const uint8_t* bytes) { return std::string(reinterpret_cast<const char*>(bytes), qwk_header::kSize); }

}  // namespace

std::string FirstBlock(const std::string& bbs_id) {
  uint8_t block[board_id_block::kSize];
  EncodeBoardIdBlock({bbs_id}, block);
  return Block(block);
}

QwkHeader ReplyHeaderFields(char status, const std::string& conference, const std::string& to,
                            const std::string& subject, const std::string& block_count) {
  QwkHeader header;
  header.status = status;
  header.message_number = conference;
  header.date = "12-21-26";
  header.time = "10:40";
  header.to = to;
  header.from = "JOE";
  header.subject = subject;
  header.block_count = block_count;
  return header;
}

std::string HeaderBlock(const QwkHeader& header) {
  uint8_t bytes[qwk_header::kSize];
  EncodeQwkHeader(header, bytes);
  return Block(bytes);
}

std::string ReplyHeader(char status, const std::string& conference, const std::string& to,
                        const std::string& subject, const std::string& block_count) {
  return HeaderBlock(ReplyHeaderFields(status, conference, to, subject, block_count));
}

std::string TextBlocks(const std::string& text) {
  std::string padded = text;
  // The outer remainder spares a full last block an extra blank one: 130 bytes gain 126, 128 gain
  // none.
  padded.append((qwk_header::kSize - text.size() % qwk_header::kSize) % qwk_header::kSize, ' ');
  return padded;
}

std::string Reply(QwkHeader header, const std::string& text) {
  std::string blocks = TextBlocks(text);
  // The count includes the header: 130 bytes of text fill two blocks, giving 3.
  header.block_count = std::to_string(blocks.size() / qwk_header::kSize + 1);
  return HeaderBlock(header) + blocks;
}
