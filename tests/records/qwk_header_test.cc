// Each on-disk record read back from its bytes, and its bytes from what was read.
#include <gtest/gtest.h>

#include <string>

#include "records/board_id_block.h"
#include "records/index_record.h"
#include "records/producer_record.h"
#include "records/qwk_header.h"
#include "records/scan_list_record.h"

namespace {

std::string Bytes(const uint8_t* bytes, std::size_t size) { return std::string(reinterpret_cast<const char*>(bytes), size); }

// Any bytes at all: a header is read whole and written back unchanged.
std::string Pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 37 + seed * 101) & 0xFF);
  return bytes;
}

TEST(QwkHeaderRecordTest, FieldsLandAtTheirOffsetsAndReadBack) {
  QwkHeader header;
  header.status = '*';
  header.message_number = "17";
  header.date = "12-21-26";
  header.time = "10:40";
  header.to = "ALICE LIDDELL";
  header.from = "A NAME LONGER THAN TWENTY-FIVE";
  header.subject = "Re: tea";
  header.block_count = "3";
  header.conference_number = 300;
  uint8_t bytes[qwk_header::kSize];
  EncodeQwkHeader(header, bytes);
  const std::string expected = std::string("*17     12-21-2610:40ALICE LIDDELL            ") +
                               "A NAME LONGER THAN TWENTYRe: tea                  " + std::string(20, ' ') +
                               "3     \xE1\x2C\x01   ";
  ASSERT_EQ(expected.size(), qwk_header::kSize);
  EXPECT_EQ(Bytes(bytes, sizeof bytes), expected);
  QwkHeader read = DecodeQwkHeader(bytes);
  EXPECT_EQ(read.to, "ALICE LIDDELL            ");
  EXPECT_EQ(read.from, "A NAME LONGER THAN TWENTY");
  EXPECT_EQ(read.block_count, "3     ");
  EXPECT_EQ(read.conference_number, 300);
  EXPECT_EQ(read.active_flag, qwk_header::kActive);
}

TEST(QwkHeaderRecordTest, AnyBytesRoundTrip) {
  for (unsigned seed : {0u, 1u, 7u, 255u}) {
    std::string in = Pattern(qwk_header::kSize, seed);
    uint8_t out[qwk_header::kSize];
    EncodeQwkHeader(DecodeQwkHeader(reinterpret_cast<const uint8_t*>(in.data())), out);
    EXPECT_EQ(Bytes(out, sizeof out), in) << seed;
  }
}

// The layout stated byte by byte: every other test reads the record through its table.
TEST(ScanListRecordTest, FieldsLandAtTheirOffsets) {
  ScanRecord record;
  record.Number = 300;
  record.Name = "comp.foo";
  record.Directory = "/news/comp/foo";
  record.QwkName = "foo";
  record.LastRead = "42";
  record.Tally = -1;
  uint8_t bytes[scan_record::kSize];
  EncodeScanRecord(record, bytes);
  std::string expected(412, '\0');
  expected.replace(0, 2, "\x2C\x01");
  expected.replace(2, 8, "comp.foo");
  expected.replace(130, 14, "/news/comp/foo");
  expected.replace(386, 3, "foo");
  expected.replace(397, 2, "42");
  expected.replace(408, 4, std::string("\x00\x00\x80\xBF", 4));
  EXPECT_EQ(Bytes(bytes, sizeof bytes), expected);
}

TEST(ScanListRecordTest, RecordsRoundTrip) {
  const struct {
    uint16_t number;
    const char* name;
    const char* directory;
    const char* qwk_name;
    const char* last_read;
    float tally;
  } cases[] = {
      {0, "Email Messages", "/var/spool/mail", "Email", "0", 0},
      {65535, "comp.lang.c", "/news/comp/lang/c", "comp.lang.", "4294967295", -1},
      {300, "", "", "", "", 12345},
  };
  for (const auto& c : cases) {
    ScanRecord record;
    record.Number = c.number;
    record.Name = c.name;
    record.Directory = c.directory;
    record.QwkName = c.qwk_name;
    record.LastRead = c.last_read;
    record.Tally = c.tally;
    uint8_t bytes[scan_record::kSize];
    EncodeScanRecord(record, bytes);
    ScanRecord read;
    DecodeScanRecord(bytes, read);
    EXPECT_EQ(read.Number, c.number);
    EXPECT_EQ(read.Name.view(), c.name);
    EXPECT_EQ(read.Directory.view(), c.directory);
    EXPECT_EQ(read.QwkName.view(), c.qwk_name);
    EXPECT_EQ(read.LastRead.view(), c.last_read);
    EXPECT_EQ(read.Tally, c.tally);
    uint8_t again[scan_record::kSize];
    EncodeScanRecord(read, again);
    EXPECT_EQ(Bytes(again, sizeof again), Bytes(bytes, sizeof bytes)) << c.name;
  }
}

TEST(IndexRecordTest, RecordsRoundTrip) {
  const struct {
    IndexRecord record;
    std::string bytes;
  } cases[] = {
      {{2, 0}, std::string("\x00\x00\x00\x82\x00", 5)},
      {{1000, 45}, std::string("\x00\x00\x7A\x8A\x2D", 5)},
      {{65535, 254}, std::string("\x00\xFF\x7F\x90\xFE", 5)},
  };
  for (const auto& c : cases) {
    uint8_t bytes[index_record::kSize];
    EncodeIndexRecord(c.record, bytes);
    EXPECT_EQ(Bytes(bytes, sizeof bytes), c.bytes) << c.record.record_number;
    IndexRecord read = DecodeIndexRecord(bytes);
    EXPECT_EQ(read.record_number, c.record.record_number);
    EXPECT_EQ(read.conference, c.record.conference);
  }
}

TEST(ProducerRecordTest, FieldsLandAtTheirOffsets) {
  uint8_t bytes[producer_record::kSize];
  EncodeProducerRecord({"Produced by", "a notice\n", "rights"}, bytes);
  std::string expected(128, ' ');
  expected.replace(0, 11, "Produced by");
  expected.replace(37, 9, "a notice\n");
  expected.replace(78, 6, "rights");
  EXPECT_EQ(Bytes(bytes, sizeof bytes), expected);
}

TEST(ProducerRecordTest, RecordsRoundTrip) {
  const ProducerRecord cases[] = {
      {"Produced by Qmail Compatible Tessary\n", "Offline mail from a Waffle board system.\n", "All rights reserved."},
      {"short", "", "x"},
  };
  for (const ProducerRecord& c : cases) {
    uint8_t bytes[producer_record::kSize];
    EncodeProducerRecord(c, bytes);
    ProducerRecord read = DecodeProducerRecord(bytes);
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

TEST(BoardIdBlockTest, TheIdIsBlankPaddedAndAnyBlockRoundTrips) {
  uint8_t bytes[board_id_block::kSize];
  EncodeBoardIdBlock({"TESTBBS"}, bytes);
  EXPECT_EQ(Bytes(bytes, sizeof bytes), "TESTBBS" + std::string(121, ' '));
  for (unsigned seed : {0u, 3u, 200u}) {
    std::string in = Pattern(board_id_block::kSize, seed);
    EncodeBoardIdBlock(DecodeBoardIdBlock(reinterpret_cast<const uint8_t*>(in.data())), bytes);
    EXPECT_EQ(Bytes(bytes, sizeof bytes), in) << seed;
  }
}

}  // namespace
