// ScanRecord: one area of the scan list as the door holds it in memory (its
// 412-byte record on disk is records/scan_list_record.h).
#pragma once

#include <cstdint>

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
