#include "waffle/scan_list.h"

FixedText<8> AreaCount("0");

// Not built yet.
void BuildScanList() {}
bool LookupJoin(std::string_view) { return false; }
void ResetScanList() { AreaCount = "0"; }
