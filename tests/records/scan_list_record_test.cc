// The scan list record read back from its bytes, and its bytes from what was read.
#include <gtest/gtest.h>

#include <string>

#include "records/scan_list_record.h"
#include "records/record_bytes.h"

namespace {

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
  // Text fields are filled up with zero bytes here, where the packet's own records use blanks.
  std::string expected(412, '\0');
  expected.replace(0, 2, "\x2C\x01");
  expected.replace(2, 8, "comp.foo");
  expected.replace(130, 14, "/news/comp/foo");
  expected.replace(386, 3, "foo");
  expected.replace(397, 2, "42");
  // -1 as a four-byte float is BF800000h, stored low byte first. The length is passed because the
  // literal starts with zero bytes, which would otherwise end the string at once.
  expected.replace(408, 4, std::string("\x00\x00\x80\xBF", 4));
  EXPECT_EQ(Bytes(bytes, sizeof bytes), expected);
}

TEST(ScanListRecordTest, RecordsRoundTrip) {
  // The texts of ten characters are the longest that leave a zero byte in their fields: QwkName
  // has the 11 bytes from 386 to 397, and LastRead the 11 from 397 to 408. 65535 is the top of the
  // 16-bit number.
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
    // Encoding what was read must give the same bytes, which also covers the filling behind each
    // text that the views above leave out.
    EncodeScanRecord(read, again);
    EXPECT_EQ(Bytes(again, sizeof again), Bytes(bytes, sizeof bytes)) << c.name;
  }
}

}  // namespace
