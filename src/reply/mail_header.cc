#include "reply/mail_header.h"

#include <cstdint>

#include "base/ascii_case.h"
#include "platform/clock.h"

namespace {

// An encoded word may be 75 characters long; a header line stays within 78.
constexpr std::size_t kEncodedWordLimit = 75;
constexpr std::string_view kWordStart = "=?UTF-8?Q?";
constexpr std::string_view kWordEnd = "?=";

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<uint8_t>(c) >= 0x80) return false;
  }
  return true;
}

// One UTF-8 character in the Q encoding: letters and digits as they are, the
// blank as "_", everything else as =XX bytes.
std::string QEncoded(std::string_view character) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : character) {
    auto b = static_cast<uint8_t>(c);
    bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                 std::string_view("!*+-/").find(c) != std::string_view::npos;
    if (b == ' ') {
      out += '_';
    } else if (plain) {
      out += c;
    } else {
      out += '=';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

std::size_t Utf8Length(uint8_t lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string Rfc5322Date(const std::tm& when) {
  char text[64];
  std::size_t n = ClockFormat(text, sizeof text, "%a, %d %b %Y %H:%M:%S %z", when);
  return std::string(text, n);
}

namespace {

constexpr std::size_t kMostHeaderLine = 998;

// Where a line longer than the most is folded, the length of its first part:
// before the last blank or after the last comma that keeps it within the
// most, whichever comes later.
std::size_t FoldPoint(std::string_view line) {
  std::size_t blank = line.find_last_of(" \t", kMostHeaderLine);
  std::size_t comma = line.find_last_of(',', kMostHeaderLine - 1);
  std::size_t at = 0;
  if (blank != std::string_view::npos) at = blank;
  if (comma != std::string_view::npos && comma + 1 > at) at = comma + 1;
  return at > 0 ? at : kMostHeaderLine;
}

}  // namespace

std::string FoldedHeaderLine(std::string_view line) {
  std::string out;
  for (std::size_t start = 0; start <= line.size();) {
    std::size_t end = line.find('\n', start);
    std::string piece(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    while (piece.size() > kMostHeaderLine) {
      std::size_t at = FoldPoint(piece);
      out.append(piece, 0, at);
      out += '\n';
      piece.erase(0, at);
      if (piece.empty() || (piece.front() != ' ' && piece.front() != '\t')) piece.insert(0, 1, ' ');
    }
    out += piece;
    if (end == std::string_view::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

std::string EncodedHeaderText(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  std::string out;
  std::string word;
  auto finish_word = [&] {
    if (word.empty()) return;
    if (!out.empty()) out += "\n ";
    out += std::string(kWordStart) + word + std::string(kWordEnd);
    word.clear();
  };
  const std::size_t room = kEncodedWordLimit - kWordStart.size() - kWordEnd.size();
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t length = Utf8Length(static_cast<uint8_t>(utf8[i]));
    if (i + length > utf8.size()) length = utf8.size() - i;
    // A character is never split between two encoded words.
    std::string encoded = QEncoded(utf8.substr(i, length));
    if (word.size() + encoded.size() > room) finish_word();
    word += encoded;
    i += length;
  }
  finish_word();
  return out;
}

std::string EncodedSubject(std::string_view utf8) {
  std::size_t plain = 0;
  while (utf8.size() - plain > 4 && StartsFolded(utf8.substr(plain), "Re: ")) plain += 4;
  if (plain == 0 || IsAscii(utf8)) return EncodedHeaderText(utf8);
  return std::string(utf8.substr(0, plain)) + EncodedHeaderText(utf8.substr(plain));
}
