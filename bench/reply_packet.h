// A seeded QWK reply messages file: the board's first block, then replies to
// the areas of a generated board and, now and then, private mail.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "records/qwk_header.h"
#include "base/byte_fields.h"

namespace reply_packet {

inline std::string Block(const uint8_t* bytes) { return std::string(reinterpret_cast<const char*>(bytes), qwk_header::kSize); }

inline std::string Header(char status, int conference, const std::string& to, const std::string& subject, int blocks) {
  QwkHeader header;
  header.status = status;
  header.message_number = std::to_string(conference);
  header.date = "12-21-26";
  header.time = "10:40";
  header.to = to;
  header.from = "JOE";
  header.subject = subject;
  header.block_count = std::to_string(blocks);
  header.conference_number = static_cast<uint16_t>(conference);
  uint8_t h[qwk_header::kSize];
  EncodeQwkHeader(header, h);
  return Block(h);
}

}  // namespace reply_packet

/// The whole file: one reply in ten is mail (area 0, private, with a To: line),
/// the rest go to areas 1 to areas in turn.
inline std::string MakeReplyMessages(const std::string& bbs_id, int replies, int areas, uint32_t seed) {
  std::mt19937 random(seed);
  uint8_t first[qwk_header::kSize];
  PutField(first, 0, sizeof first, bbs_id);
  std::string file = reply_packet::Block(first);
  for (int r = 0; r < replies; ++r) {
    bool mail = r % 10 == 9;
    std::string text = mail ? "To: friend" + std::to_string(r) + "@example.org\xE3" : "";
    int lines = 4 + static_cast<int>(random() % 12);
    for (int i = 0; i < lines; ++i) {
      int width = 10 + static_cast<int>(random() % 60);
      for (int k = 0; k < width; ++k) text += static_cast<char>('a' + random() % 26);
      text += '\xE3';
    }
    text.append((qwk_header::kSize - text.size() % qwk_header::kSize) % qwk_header::kSize, ' ');
    int blocks = 1 + static_cast<int>(text.size() / qwk_header::kSize);
    int area = mail ? 0 : 1 + r % areas;
    file += reply_packet::Header(mail ? '*' : ' ', area, mail ? "FRIEND" : "ALL", "Reply " + std::to_string(r), blocks);
    file += text;
  }
  return file;
}
