/*
 * Converts text between code page 437 bytes and Unicode, and writes, reads and checks UTF-8. Bytes
 * below 80h pass through as they are; the upper half goes by one table, indexed directly on the
 * way out and searched in a sorted copy on the way back. Whole CP437 strings become UTF-8 one byte
 * at a time through the table and the encoder. The validity check steps through its input with the
 * same strict decoder that callers use to read single characters.
 */
#include "base/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// 80h to FFh in order, as the IBM PC's character generator drew them.
constexpr std::array<char32_t, 128> kHighHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88h
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98h
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8h
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8h
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8h
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8h
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8h
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8h
};

// The same table sorted by character, for the way back.
std::array<std::pair<char32_t, uint8_t>, 128> BuildReverse() {
  std::array<std::pair<char32_t, uint8_t>, 128> r{};
  for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
    r[i] = {kHighHalf[i], static_cast<uint8_t>(0x80 + i)};
  }
  // Pairs sort by character first, the order that the binary search in UnicodeToCp437 relies on.
  std::sort(r.begin(), r.end());
  return r;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) { return byte < 0x80 ? byte : kHighHalf[byte - 0x80]; }

int UnicodeToCp437(char32_t ch) {
  if (ch < 0x80) return static_cast<int>(ch);
  // Built on the first call that gets past ASCII, then kept for the rest of the run.
  static const auto reverse = BuildReverse();
  // Byte 0 sorts below every stored byte (80h and up), so the search lands on the entry for ch
  // itself if there is one: 00E9h finds {00E9h, 82h}.
  auto it = std::lower_bound(reverse.begin(), reverse.end(), std::make_pair(ch, uint8_t{0}));
  return it != reverse.end() && it->first == ch ? it->second : -1;
}

void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    // For example, 00E9h gives C3h A9h.
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  // A minimum only: characters from the upper half take two or three bytes each.
  out.reserve(text.size());
  for (char c : text) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

long NextUtf8(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t at) { return static_cast<uint8_t>(text[at]); };
  // The caller must keep i below text.size(); this read is not checked.
  uint8_t lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  // A continuation byte (80h to BFh) cannot start a character and gets length 0.
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || i + length > text.size()) return -1;
  // Keeps the lead's payload bits: masks 1Fh, 0Fh and 07h for lengths 2, 3 and 4.
  char32_t ch = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return -1;
    ch = (ch << 6) | (byte(i + k) & 0x3F);
  }
  // Indexed by length, to refuse overlong forms: C0h 80h decodes to 0, below 80h.
  static constexpr char32_t kLowest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (ch < kLowest[length] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return -1;
  i += length;
  return static_cast<long>(ch);
}

bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Runs of ASCII are by far the most text; skip them a byte at a time
    // without the decoder.
    if (static_cast<uint8_t>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    if (NextUtf8(bytes, i) < 0) return false;
  }
  return true;
}

