/*
 * Matches the header buffer's To against the caller, gathers the index records that match in
 * PacketWriter.HeldPersonalRecords, and on a flush appends them to the file in one write.
 */
#include "qwk/personal_index.h"

#include <string_view>
#include <vector>

#include "base/activity_log.h"
#include "base/ascii_case.h"
#include "base/door_session.h"
#include "platform/dos_file.h"
#include "qwk/packet_files.h"
#include "qwk/packet_state.h"
#include "qwk/qwk_message.h"
#include "records/index_record.h"

namespace {

std::string_view HeaderTo() {
  std::string_view field = FieldBytes(QwkHeaderBuffer(), qwk_header::kTo);
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  return field;
}

bool IsTheCaller(std::string_view to) {
  // A blank To must not match a caller whose user id or real name is empty.
  if (to.empty()) return false;
  std::string_view real = Session.RealName.view();
  // To holds no more than its field's length, so a longer real name is cut to that before
  // comparing.
  return EqualFolded(to, Session.UserId.view()) || EqualFolded(to, real.substr(0, qwk_header::kTo.length));
}

}  // namespace

void NotePersonalRecord(const uint8_t* record) {
  if (Session.PersonalIndex == 0 || !IsTheCaller(HeaderTo())) return;
  std::vector<uint8_t>& held = PacketWriter.HeldPersonalRecords;
  held.insert(held.end(), record, record + index_record::kSize);
}

void FlushPersonalRecords() {
  std::vector<uint8_t>& held = PacketWriter.HeldPersonalRecords;
  // Opening with "ab" would create an empty file when nothing was held.
  if (held.empty()) return;
  std::string path = PacketPath("PERSONAL.NDX");
  DosFile file(DosOpen(path, "ab"));
  if (file == nullptr) Fatal("! Error opening " + HostPath(path));
  WriteOrFail(file.get(), held.data(), held.size(), path);
  CloseOrFail(file, path);
  // Emptied so that a second flush doesn't append the same records again.
  held.clear();
}
