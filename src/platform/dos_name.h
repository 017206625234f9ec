// DOS file names compare without regard to letter case, folded the ASCII way
// (never through the locale).
#pragma once

#include <cstddef>
#include <string_view>

/// 'a'..'z' as 'A'..'Z'; every other byte unchanged.
inline char DosFoldChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

/// True when two names are the same DOS name.
inline bool DosSameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (DosFoldChar(a[i]) != DosFoldChar(b[i])) return false;
  }
  return true;
}
