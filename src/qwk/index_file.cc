#include "qwk/index_file.h"

#include <bit>
#include <cstdio>
#include <vector>

#include "platform/dos_file.h"
#include "qwk/control_files.h"
#include "qwk/packet_files.h"
#include "qwk/personal_index.h"
#include "qwk/qwk_message.h"
#include "session/activity_log.h"
#include "session/door_session.h"

namespace {

// An area's index records are held here and written to its file in one piece
// when the area ends (or the next one begins): the file's contents are the
// same as if every message had reopened it, without an open per message.
std::vector<uint8_t> held_records;
uint16_t held_area = 0;

constexpr std::size_t kIndexRecordSize = 5;

std::string IndexName(uint16_t area) {
  char name[16];
  std::snprintf(name, sizeof name, "%03u.NDX", static_cast<unsigned>(area));
  return name;
}

}  // namespace

void FlushIndexRecords() {
  if (held_records.empty()) return;
  std::string name = IndexName(held_area);
  std::string path = PacketPath(name);
  // The work directory is the door's own: the index file is made under its
  // exact name, with no search of a directory that grows by one file an area.
  DosStream* file = DosOpenOwn(Session.MsgDir.view(), name, "ab");
  if (file == nullptr) Fatal(FormatScratch("! Error opening %s", path.c_str()));
  WriteOrFail(file, held_records.data(), held_records.size(), path);
  CloseOrFail(file, path);
  held_records.clear();
  FlushPersonalRecords();
}

void ResetIndexRecords() {
  held_records.clear();
  ResetPersonalRecords();
}

void WriteAreaMessage() {
  const float tally = Session.Area.Tally;
  if (tally <= 1) AddControlArea();
  if (tally >= 1) WriteQwkMessage();
}

void AppendIndexRecord() {
  if (!held_records.empty() && held_area != Session.Area.Number) FlushIndexRecords();
  held_area = Session.Area.Number;
  std::array<uint8_t, 4> number = ToMbfSingle(PacketRecordNumber);
  held_records.insert(held_records.end(), number.begin(), number.end());
  held_records.push_back(static_cast<uint8_t>(Session.Area.Number % 255));
  static_assert(sizeof number + 1 == kIndexRecordSize);
  NotePersonalRecord(held_records.data() + held_records.size() - kIndexRecordSize);
}

std::array<uint8_t, 4> ToMbfSingle(float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const uint32_t sign = bits >> 31;
  const uint32_t exponent = (bits >> 23) & 0xFF;
  const uint32_t mantissa = bits & 0x7FFFFF;
  // MBF has no denormals; its zero is an exponent byte of 0.
  if (exponent == 0) return {0, 0, 0, 0};
  return {static_cast<uint8_t>(mantissa & 0xFF), static_cast<uint8_t>((mantissa >> 8) & 0xFF),
          static_cast<uint8_t>((sign << 7) | (mantissa >> 16)), static_cast<uint8_t>((exponent + 2) & 0xFF)};
}
