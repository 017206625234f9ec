// PERSONAL.NDX: the index records of the packed messages addressed to the
// caller, for readers that show personal mail first.
#pragma once

#include <cstdint>

/// With PersonalIndex=Yes, keeps the index record just made for the header in
/// the header buffer when that header's To is the caller's user id or real name.
void NotePersonalRecord(const uint8_t* record);
/// Appends the kept records to PERSONAL.NDX.
void FlushPersonalRecords();