/*
 * Converts the packet's banner record between three strings and its fixed 128 bytes.
 */
#include "records/producer_record.h"

void EncodeProducerRecord(const ProducerRecord& record, uint8_t* bytes) {
  using namespace producer_record;
  PutField(bytes, kProducer, record.producer);
  PutField(bytes, kNotice, record.notice);
  PutField(bytes, kRights, record.rights);
  // Blanking the tail means every byte is written, so the caller's buffer needs no clearing first.
  PutField(bytes, kBlank, "");
}

ProducerRecord DecodeProducerRecord(const uint8_t* bytes) {
  using namespace producer_record;
  return {std::string(FieldBytes(bytes, kProducer)), std::string(FieldBytes(bytes, kNotice)),
          std::string(FieldBytes(bytes, kRights))};
}
