// Letter case folded the ASCII way: Waffle's names are compared without regard
// to case, and the locale must never change what matches.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// 'a'..'z' as 'A'..'Z'; every other byte unchanged.
inline char FoldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

/// True when the two texts are equal without regard to ASCII letter case.
inline bool EqualFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

/// True when text begins with prefix without regard to ASCII letter case.
inline bool StartsFolded(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualFolded(text.substr(0, prefix.size()), prefix);
}

/// The text with its letters folded, for use as a lookup key.
inline std::string FoldedKey(std::string_view text) {
  std::string key(text);
  for (char& c : key) c = FoldAscii(c);
  return key;
}
