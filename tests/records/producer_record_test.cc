// The producer record read back from its bytes, and its bytes from what was read.
#include <gtest/gtest.h>

#include <string>

#include "records/producer_record.h"
#include "records/record_bytes.h"

namespace {

TEST(ProducerRecordTest, FieldsLandAtTheirOffsets) {
  uint8_t bytes[producer_record::kSize];
  EncodeProducerRecord({"Produced by", "a notice\n", "rights"}, bytes);
  // The expected record starts as 128 blanks, so the unused tail of a field must come out as
  // blanks and not as zero bytes.
  std::string expected(128, ' ');
  expected.replace(0, 11, "Produced by");
  expected.replace(37, 9, "a notice\n");
  expected.replace(78, 6, "rights");
  EXPECT_EQ(Bytes(bytes, sizeof bytes), expected);
}

TEST(ProducerRecordTest, RecordsRoundTrip) {
  // The first case fills two fields to their last byte: 37 characters run up to offset 37, and 41
  // more up to 78. The second leaves short and empty fields to be padded.
  const ProducerRecord cases[] = {
      {"Produced by Qmail Compatible Tessary\n", "Offline mail from a Waffle board system.\n", "All rights reserved."},
      {"short", "", "x"},
  };
  for (const ProducerRecord& c : cases) {
    uint8_t bytes[producer_record::kSize];
    EncodeProducerRecord(c, bytes);
    ProducerRecord read = DecodeProducerRecord(bytes);
    // Decoding keeps a field's padding, so the text is compared as a prefix, and the size is the
    // full width of the field.
    EXPECT_EQ(read.producer.substr(0, c.producer.size()), c.producer);
    EXPECT_EQ(read.producer.size(), producer_record::kProducer.length);
    EXPECT_EQ(read.notice.substr(0, c.notice.size()), c.notice);
    EXPECT_EQ(read.rights.substr(0, c.rights.size()), c.rights);
    EXPECT_EQ(Bytes(bytes + producer_record::kBlank.offset, producer_record::kBlank.length),
              std::string(producer_record::kBlank.length, ' '));
    uint8_t again[producer_record::kSize];
    EncodeProducerRecord(read, again);
    EXPECT_EQ(Bytes(again, sizeof again), Bytes(bytes, sizeof bytes));
  }
}

}  // namespace
