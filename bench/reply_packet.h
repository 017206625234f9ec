// A seeded QWK reply messages file: the board's first block, then replies to
// the areas of a generated board and, now and then, private mail.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "support/reply_blocks.h"

/// The whole file: one reply in ten is mail (area 0, private, with a To: line),
/// the rest go to areas 1 to areas in turn.
inline std::string MakeReplyMessages(const std::string& bbs_id, int replies, int areas, uint32_t seed) {
  std::mt19937 random(seed);
  std::string file = FirstBlock(bbs_id);
  for (int r = 0; r < replies; ++r) {
    bool mail = r % 10 == 9;
    std::string text = mail ? "To: friend" + std::to_string(r) + "@example.org\xE3" : "";
    int lines = 4 + static_cast<int>(random() % 12);
    for (int i = 0; i < lines; ++i) {
      int width = 10 + static_cast<int>(random() % 60);
      for (int k = 0; k < width; ++k) text += static_cast<char>('a' + random() % 26);
      text += '\xE3';
    }
    int area = mail ? 0 : 1 + r % areas;
    QwkHeader header =
        ReplyHeaderFields(mail ? '*' : ' ', std::to_string(area), mail ? "FRIEND" : "ALL", "Reply " + std::to_string(r), "");
    header.conference_number = static_cast<uint16_t>(area);
    file += Reply(header, text);
  }
  return file;
}
