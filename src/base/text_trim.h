// Text with given bytes taken off its ends: blanks around values, header
// fields and recipients, the padding of fixed-width fields.
#pragma once

#include <string_view>

/// The text without any of the bytes in chars at its start.
constexpr std::string_view TrimStart(std::string_view text, std::string_view chars = " \t") {
  std::size_t first = text.find_first_not_of(chars);
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

/// The text without any of the bytes in chars at its end.
constexpr std::string_view TrimEnd(std::string_view text, std::string_view chars = " \t") {
  std::size_t last = text.find_last_not_of(chars);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

/// The text without any of the bytes in chars at either end.
constexpr std::string_view TrimAround(std::string_view text, std::string_view chars = " \t") {
  return TrimEnd(TrimStart(text, chars), chars);
}
