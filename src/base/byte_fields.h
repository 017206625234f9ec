// Little-endian numbers and fixed-width text fields at explicit offsets of a
// byte record, for every on-disk record the door reads or writes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

/// Writes s left-justified into len bytes at off, filled with spaces, cut at
/// len, no zero byte ("%-N.Ns").
inline void PutField(uint8_t* record, std::size_t off, std::size_t len, std::string_view s) {
  std::size_t n = s.size() < len ? s.size() : len;
  if (n > 0) std::memcpy(record + off, s.data(), n);
  std::memset(record + off + n, ' ', len - n);
}

/// Writes s into len bytes at off as a zero-terminated text (cut at len - 1);
/// the bytes after the terminator are zeros.
inline void PutZText(uint8_t* record, std::size_t off, std::size_t len, std::string_view s) {
  std::size_t n = s.size() < len - 1 ? s.size() : len - 1;
  std::memset(record + off, 0, len);
  if (n > 0) std::memcpy(record + off, s.data(), n);
}

/// Reads a zero-terminated text of at most len bytes at off.
inline std::string_view GetZText(const uint8_t* record, std::size_t off, std::size_t len) {
  const char* p = reinterpret_cast<const char*>(record + off);
  return std::string_view(p, strnlen(p, len));
}

inline void PutU16Le(uint8_t* record, std::size_t off, uint16_t v) {
  record[off] = static_cast<uint8_t>(v & 0xFF);
  record[off + 1] = static_cast<uint8_t>(v >> 8);
}

inline uint16_t GetU16Le(const uint8_t* record, std::size_t off) {
  return static_cast<uint16_t>(record[off] | (record[off + 1] << 8));
}

inline void PutU32Le(uint8_t* record, std::size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) record[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint32_t GetU32Le(const uint8_t* record, std::size_t off) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(record[off + i]) << (8 * i);
  return v;
}

/// IEEE single precision, little-endian.
inline void PutF32Le(uint8_t* record, std::size_t off, float v) {
  PutU32Le(record, off, std::bit_cast<uint32_t>(v));
}

inline float GetF32Le(const uint8_t* record, std::size_t off) {
  return std::bit_cast<float>(GetU32Le(record, off));
}
