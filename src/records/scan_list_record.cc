/*
 * Converts a scan list area to and from its fixed-size record, which UpdateScanRecord relies on
 * when it steps back one record to rewrite it.
 */
#include "records/scan_list_record.h"

void EncodeScanRecord(const ScanRecord& r, uint8_t* b) {
  using namespace scan_record;
  PutU16Le(b, kNumber.offset, r.Number);
  // A text keeps at most its field's length less one, here 127 characters, leaving room for the
  // terminator.
  PutZText(b, kName, r.Name.view());
  PutZText(b, kDirectory, r.Directory.view());
  PutZText(b, kQwkName, r.QwkName.view());
  PutZText(b, kLastRead, r.LastRead.view());
  PutF32Le(b, kTally.offset, r.Tally);
}

void DecodeScanRecord(const uint8_t* b, ScanRecord& r) {
  using namespace scan_record;
  r.Number = GetU16Le(b, kNumber.offset);
  r.Name.Set(GetZText(b, kName));
  r.Directory.Set(GetZText(b, kDirectory));
  r.QwkName.Set(GetZText(b, kQwkName));
  r.LastRead.Set(GetZText(b, kLastRead));
  r.Tally = GetF32Le(b, kTally.offset);
}
