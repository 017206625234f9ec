// One 5-byte record of a QWK index file (NNN.NDX, PERSONAL.NDX): the number of
// the message's header record in MESSAGES.DAT as an MBF single, then a byte
// of its conference number.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/mbf_single.h"
#include "records/record_field.h"

namespace index_record {
constexpr RecordField kRecordNumber{0, mbf_single::kSize}, kConference{4, 1};
constexpr std::size_t kSize = 5;
constexpr RecordField kFields[] = {kRecordNumber, kConference};
static_assert(TilesRecord(kFields, kSize));
/// The conference byte is the area's number modulo 255, not 256 (area 255
/// gives 0): the index files of packets that readers hold were written so.
constexpr unsigned kConferenceModulus = 255;
}  // namespace index_record

struct IndexRecord {
  float record_number = 0;
  uint8_t conference = 0;
};

/// Lays a record out in its 5 bytes.
void EncodeIndexRecord(const IndexRecord& record, uint8_t* bytes);

/// Reads a record from its 5 bytes.
IndexRecord DecodeIndexRecord(const uint8_t* bytes);
