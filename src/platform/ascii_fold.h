// Letter case folded the ASCII way, the one fold of the whole program: file
// names, keys, answers and character-set names compare without regard to
// case, and the locale never changes what matches.
#pragma once

#include <cstddef>
#include <string_view>

/// 'a'..'z' as 'A'..'Z'; every other byte unchanged.
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

/// 'A'..'Z' as 'a'..'z'; every other byte unchanged.
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

/// A letter 'a'..'z' or 'A'..'Z', or a digit, whatever the locale.
constexpr bool AsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

/// True when the two texts are equal without regard to ASCII letter case.
constexpr bool AsciiEqualFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}
