/*
 * Each field is converted separately at its fixed offset, which keeps the record's layout
 * independent of the struct's padding in memory.
 */
#include "waffle/scan_record.h"

#include "session/byte_fields.h"

// | 0 | 2 | Number | 2 | 128 | Name | 130 | 256 | Directory | 386 | 11 | QwkName |
// | 397 | 11 | LastRead | 408 | 4 | Tally (IEEE single) |
void EncodeScanRecord(const ScanRecord& r, uint8_t* b) {
  using namespace scan_record;
  PutU16Le(b, kNumber, r.Number);
  // Text widths here must agree with DecodeScanRecord and the offsets: Name starts at 2 and takes
  // 128 bytes, so Directory starts at 130.
  PutZText(b, kName, 128, r.Name.view());
  PutZText(b, kDirectory, 256, r.Directory.view());
  PutZText(b, kQwkName, 11, r.QwkName.view());
  PutZText(b, kLastRead, 11, r.LastRead.view());
  PutF32Le(b, kTally, r.Tally);
}

void DecodeScanRecord(const uint8_t* b, ScanRecord& r) {
  using namespace scan_record;
  r.Number = GetU16Le(b, kNumber);
  r.Name.Set(GetZText(b, kName, 128));
  r.Directory.Set(GetZText(b, kDirectory, 256));
  r.QwkName.Set(GetZText(b, kQwkName, 11));
  r.LastRead.Set(GetZText(b, kLastRead, 11));
  r.Tally = GetF32Le(b, kTally);
}
