// Letter case folded the ASCII way: names, keys and answers are compared without regard
// to case, and the locale must never change what matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ascii_fold.h"

/// 'a'..'z' as 'A'..'Z'; every other byte unchanged.
inline char FoldAscii(char c) { return AsciiUpper(c); }

/// True when the two texts are equal without regard to ASCII letter case.
inline bool EqualFolded(std::string_view a, std::string_view b) { return AsciiEqualFolded(a, b); }

/// True when text begins with prefix without regard to ASCII letter case.
inline bool StartsFolded(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualFolded(text.substr(0, prefix.size()), prefix);
}

/// The text with its letters folded (upper case), for a lookup key or a field.
inline std::string FoldAscii(std::string_view text) {
  std::string key(text);
  for (char& c : key) c = FoldAscii(c);
  return key;
}

/// A key's low byte as a character, upper-cased: how every prompt reads its answer.
inline char KeyLetter(uint16_t key) { return FoldAscii(static_cast<char>(key & 0xFF)); }
