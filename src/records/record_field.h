// A field of an on-disk record: where it starts and how many bytes it holds.
// Each record's header lists its fields in order, and a static_assert on
// TilesRecord keeps the table free of gaps and overlaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/byte_fields.h"

struct RecordField {
  std::size_t offset;
  std::size_t length;
  constexpr std::size_t end() const { return offset + length; }
};

/// The largest number that a field of this many decimal digits holds.
constexpr long AllNines(std::size_t digits) { return digits == 0 ? 0 : AllNines(digits - 1) * 10 + 9; }

/// True when the fields follow one another from byte 0 to size, none empty.
template <std::size_t N>
constexpr bool TilesRecord(const RecordField (&fields)[N], std::size_t size) {
  std::size_t at = 0;
  for (const RecordField& field : fields) {
    if (field.offset != at || field.length == 0) return false;
    at = field.end();
  }
  return at == size;
}

/// The field's bytes as they stand.
inline std::string_view FieldBytes(const uint8_t* record, RecordField field) {
  return std::string_view(reinterpret_cast<const char*>(record + field.offset), field.length);
}

/// The field filled with s, blank-padded and cut at its length.
inline void PutField(uint8_t* record, RecordField field, std::string_view s) {
  PutField(record, field.offset, field.length, s);
}

/// The field as a zero-terminated text (cut at its length - 1), zeros after.
inline void PutZText(uint8_t* record, RecordField field, std::string_view s) {
  PutZText(record, field.offset, field.length, s);
}

/// The field read as a zero-terminated text.
inline std::string_view GetZText(const uint8_t* record, RecordField field) {
  return GetZText(record, field.offset, field.length);
}

/// A decoded field's bytes read as a zero-terminated text: up to its first NUL.
inline std::string_view ZText(std::string_view field) { return field.substr(0, field.find('\0')); }
