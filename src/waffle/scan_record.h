// ScanRecord: one area of the scan list, in memory and as its 412-byte record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "session/fixed_text.h"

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
  /// 0 selected, -1 not selected; the count of messages packed during the scan.
  float Tally = 0;
};

namespace scan_record {
constexpr std::size_t kNumber = 0, kName = 2, kDirectory = 130, kQwkName = 386, kLastRead = 397,
                      kTally = 408, kSize = 412;
static_assert(kName + 128 == kDirectory && kDirectory + 256 == kQwkName &&
              kQwkName + 11 == kLastRead && kLastRead + 11 == kTally && kTally + 4 == kSize);
}  // namespace scan_record

/// Lays a record out in its 412 bytes.
void EncodeScanRecord(const ScanRecord& record, uint8_t* bytes);

/// Reads a record from its 412 bytes.
void DecodeScanRecord(const uint8_t* bytes, ScanRecord& record);
