// ScanRecord: one area of the scan list, in memory and as its 412-byte record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/record_field.h"
#include "base/fixed_text.h"

struct ScanRecord {
  /// Area number, the QWK conference number; 0 is email.
  uint16_t Number = 0;
  /// Area name; "Email Messages" for area 0.
  FixedText<128> Name;
  /// Directory of the area's message files.
  FixedText<256> Directory;
  /// QWK conference name; "Email" for area 0.
  FixedText<11> QwkName;
  /// The caller's last-read pointer as text.
  FixedText<11> LastRead;
  /// 0 selected, kNotSelected not; the count of messages packed during the scan.
  float Tally = 0;

  /// The Number of the email area, which is always first.
  static constexpr uint16_t kEmailArea = 0;
  /// The Tally of an area the caller has not joined.
  static constexpr float kNotSelected = -1;
};

namespace scan_record {
// Number is little-endian, the texts are zero-terminated, Tally an IEEE single.
constexpr RecordField kNumber{0, 2}, kName{2, 128}, kDirectory{130, 256}, kQwkName{386, 11},
    kLastRead{397, 11}, kTally{408, 4};
constexpr std::size_t kSize = 412;
constexpr RecordField kFields[] = {kNumber, kName, kDirectory, kQwkName, kLastRead, kTally};
static_assert(TilesRecord(kFields, kSize));
static_assert(kName.length == decltype(ScanRecord::Name)::kCapacity &&
              kDirectory.length == decltype(ScanRecord::Directory)::kCapacity &&
              kQwkName.length == decltype(ScanRecord::QwkName)::kCapacity &&
              kLastRead.length == decltype(ScanRecord::LastRead)::kCapacity);
}  // namespace scan_record

/// Lays a record out in its 412 bytes.
void EncodeScanRecord(const ScanRecord& record, uint8_t* bytes);

/// Reads a record from its 412 bytes.
void DecodeScanRecord(const uint8_t* bytes, ScanRecord& record);
