/*
 * Converts an index entry to and from its five bytes; the record number goes through the MBF
 * conversion, while the conference byte is copied as it stands.
 */
#include "records/index_record.h"

#include <cstring>

void EncodeIndexRecord(const IndexRecord& record, uint8_t* bytes) {
  using namespace index_record;
  const std::array<uint8_t, mbf_single::kSize> number = ToMbfSingle(record.record_number);
  std::memcpy(bytes + kRecordNumber.offset, number.data(), number.size());
  bytes[kConference.offset] = record.conference;
}

IndexRecord DecodeIndexRecord(const uint8_t* bytes) {
  using namespace index_record;
  return {FromMbfSingle(bytes + kRecordNumber.offset), bytes[kConference.offset]};
}
