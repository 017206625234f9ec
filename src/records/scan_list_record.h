// One area of the scan list as its 412-byte record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/scan_record.h"
#include "records/record_field.h"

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
