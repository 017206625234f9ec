/*
 * Converts a message header between its struct and its 128 bytes, one field at a time. Texts go
 * through the padded field helpers, single bytes are stored directly, and the conference number is
 * binary. Decoded texts are copies that keep their padding, so encoding them again gives the same
 * bytes.
 */
#include "records/qwk_header.h"

void EncodeQwkHeader(const QwkHeader& h, uint8_t* b) {
  using namespace qwk_header;
  b[kStatus.offset] = static_cast<uint8_t>(h.status);
  PutField(b, kMessageNumber, h.message_number);
  PutField(b, kDate, h.date);
  PutField(b, kTime, h.time);
  PutField(b, kTo, h.to);
  PutField(b, kFrom, h.from);
  PutField(b, kSubject, h.subject);
  PutField(b, kPassword, h.password);
  PutField(b, kReferenceNumber, h.reference_number);
  // Decimal text that counts the header block too, which is why SkipText starts its count at 1.
  PutField(b, kBlockCount, h.block_count);
  b[kActiveFlag.offset] = h.active_flag;
  // Low byte first: conference 300 (012Ch) is stored as 2C 01.
  PutU16Le(b, kConferenceNumber.offset, h.conference_number);
  PutField(b, kPacketMessageNumber, h.packet_message_number);
  b[kNetTag.offset] = static_cast<uint8_t>(h.net_tag);
}

QwkHeader DecodeQwkHeader(const uint8_t* b) {
  using namespace qwk_header;
  QwkHeader h;
  h.status = static_cast<char>(b[kStatus.offset]);
  h.message_number = FieldBytes(b, kMessageNumber);
  h.date = FieldBytes(b, kDate);
  h.time = FieldBytes(b, kTime);
  h.to = FieldBytes(b, kTo);
  h.from = FieldBytes(b, kFrom);
  h.subject = FieldBytes(b, kSubject);
  h.password = FieldBytes(b, kPassword);
  h.reference_number = FieldBytes(b, kReferenceNumber);
  h.block_count = FieldBytes(b, kBlockCount);
  h.active_flag = b[kActiveFlag.offset];
  h.conference_number = GetU16Le(b, kConferenceNumber.offset);
  h.packet_message_number = FieldBytes(b, kPacketMessageNumber);
  h.net_tag = static_cast<char>(b[kNetTag.offset]);
  return h;
}
