// Record 1 of MESSAGES.DAT, the producer record: readers show it as the
// packet's banner. Three lines of text, the rest of the 128 bytes blank.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "records/record_field.h"

namespace producer_record {
constexpr RecordField kProducer{0, 37}, kNotice{37, 41}, kRights{78, 20}, kBlank{98, 30};
constexpr std::size_t kSize = 128;
constexpr RecordField kFields[] = {kProducer, kNotice, kRights, kBlank};
static_assert(TilesRecord(kFields, kSize));
}  // namespace producer_record

/// The texts, each as its field's bytes (the encoder pads and cuts them).
struct ProducerRecord {
  std::string producer, notice, rights;
};

/// Lays the record out in its 128 bytes.
void EncodeProducerRecord(const ProducerRecord& record, uint8_t* bytes);

/// Reads the record from its 128 bytes.
ProducerRecord DecodeProducerRecord(const uint8_t* bytes);
