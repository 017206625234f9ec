#include "qwk/index_file.h"

#include <cstdio>
#include <vector>

#include "base/activity_log.h"
#include "base/door_session.h"
#include "platform/dos_file.h"
#include "qwk/control_files.h"
#include "qwk/packet_files.h"
#include "qwk/packet_state.h"
#include "qwk/personal_index.h"
#include "qwk/qwk_message.h"
#include "records/index_record.h"

namespace {

std::string IndexName(uint16_t area) {
  char name[16];
  std::snprintf(name, sizeof name, "%03u.NDX", static_cast<unsigned>(area));
  return name;
}

}  // namespace

// An area's index records are held and written to its file in one piece when
// the area ends (or the next one begins): the file's contents are the same as
// if every message had reopened it, without an open per message.
void FlushIndexRecords() {
  std::vector<uint8_t>& held = PacketWriter.HeldIndexRecords;
  if (held.empty()) return;
  std::string name = IndexName(PacketWriter.HeldIndexArea);
  std::string path = PacketPath(name);
  // The work directory is the door's own: the index file is made under its
  // exact name relative to the held directory, with no walk of the path and
  // no search of a directory that grows by one file an area.
  DosFile file(OpenOwnPacketFile(name, "ab"));
  if (file == nullptr) Fatal("! Error opening " + HostPath(path));
  WriteOrFail(file.get(), held.data(), held.size(), path);
  CloseOrFail(file, path);
  held.clear();
  FlushPersonalRecords();
}

void WriteAreaMessage() {
  const float tally = Session.Area.Tally;
  if (tally <= 1) AddControlArea();
  if (tally <= 1 && Session.Area.Number == ScanRecord::kEmailArea) WriteReceiptMessage();
  if (tally >= 1) WriteQwkMessage();
}

void AppendIndexRecord() {
  std::vector<uint8_t>& held = PacketWriter.HeldIndexRecords;
  if (!held.empty() && PacketWriter.HeldIndexArea != Session.Area.Number) FlushIndexRecords();
  PacketWriter.HeldIndexArea = Session.Area.Number;
  uint8_t record[index_record::kSize];
  const auto conference = static_cast<uint8_t>(Session.Area.Number % index_record::kConferenceModulus);
  EncodeIndexRecord({PacketWriter.PacketRecordNumber, conference}, record);
  held.insert(held.end(), record, record + sizeof record);
  NotePersonalRecord(held.data() + held.size() - sizeof record);
}
