// A record's bytes as a string, to compare and print, and bytes of any value
// for the records that read any block whole and write it back unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string Bytes(const uint8_t* bytes, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(bytes), size);
}

/// size bytes of a pattern that seed varies.
inline std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 37 + seed * 101) & 0xFF);
  return bytes;
}
