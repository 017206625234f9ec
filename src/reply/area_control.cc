#include "reply/area_control.h"

#include <string>
#include <string_view>
#include <vector>

#include "base/activity_log.h"
#include "base/ascii_case.h"
#include "base/byte_fields.h"
#include "base/door_session.h"
#include "link/caller_io.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"
#include "records/qwk_header.h"
#include "records/scan_list_record.h"
#include "reply/hand_off.h"
#include "reply/qwk_reply.h"
#include "waffle/join_file.h"
#include "waffle/join_lines.h"
#include "waffle/message_list.h"

namespace {

constexpr std::size_t kBlock = qwk_header::kSize;

enum class Control { kNone, kAdd, kDrop };

std::string_view FirstWord(std::string_view field) {
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  return field.substr(0, field.find_first_of(std::string_view(" \0", 2)));
}

Control ControlOf(const uint8_t* header) {
  using namespace qwk_header;
  if (!EqualFolded(FirstWord(FieldBytes(header, kTo)), "TESSARY")) return Control::kNone;
  std::string_view subject = FirstWord(FieldBytes(header, kSubject));
  if (EqualFolded(subject, "ADD")) return Control::kAdd;
  if (EqualFolded(subject, "DROP")) return Control::kDrop;
  return Control::kNone;
}

// Reads over the reply's text blocks, stopping at the end of the file.
void SkipText(DosStream* messages, long blocks) {
  uint8_t text[kBlock];
  for (long n = 1; n < blocks; ++n) {
    if (DosRead(messages, text, sizeof text) < sizeof text) return;
  }
}

// The name of the area's highest message file ("0" for an empty area): a
// joined area's pointer, so that its next download starts with what is new.
std::string HighestMessage(const ScanRecord& area) {
  std::string highest = "0";
  int32_t top = 0;
  DosFind find;
  for (bool more = find.First(std::string(area.Directory.view()) + "/*."); more; more = find.Next()) {
    const std::string& name = find.Name();
    if (name.empty() || name.size() > kMessageNameLimit) continue;
    int32_t number = MessageNumber(name);
    if (number > top) {
      top = number;
      highest = name;
    }
  }
  return highest;
}

// The current area's scan list record, rewritten so that a download later
// in this run takes the area or leaves it as the join file now says.
void UpdateScanRecord() {
  DosStream* list = Session.ScanListStream;
  uint8_t record[scan_record::kSize];
  EncodeScanRecord(Session.Area, record);
  if (DosSeek(list, -static_cast<int64_t>(sizeof record), kDosSeekCur) == 0) {
    DosWrite(list, record, sizeof record);
  }
}

// Both texts are formatted before either is shown: each is its own copy of
// the shared format buffer.
void Refuse(const std::string& to_caller, const std::string& to_log) {
  PutText(to_caller);
  WriteLog(to_log);
}

// The join file's lines with the area's added (pointer at its highest
// message) or taken out.
std::vector<std::string> ChangedJoinLines(Control control, const std::string& pointer) {
  LoadJoinLines();
  std::vector<std::string> lines;
  const std::string_view name = Session.Area.Name.view();
  for (const JoinLine& line : HeldJoinLines()) {
    if (control == Control::kDrop && EqualFolded(line.Name, name)) continue;
    lines.push_back(line.HasBlank ? line.Name + " " + line.Pointer : line.Name);
  }
  if (control == Control::kAdd) lines.push_back(std::string(name) + " " + pointer);
  return lines;
}

void CarryOut(Control control, long number) {
  const char* verb = control == Control::kAdd ? "ADD" : "DROP";
  if (!FindArea(number)) {
    Refuse(std::string(FormatScratch("%s refused: there is no area %ld.\n", verb, number)),
           std::string(FormatScratch("! %s for area %ld refused: no such area", verb, number)));
    return;
  }
  ScanRecord& area = Session.Area;
  const std::string name = ShownText(area.Name.view());
  if (area.Number == ScanRecord::kEmailArea) {
    Refuse(std::string(FormatScratch("%s refused: email cannot be joined or left.\n", verb)),
           std::string(FormatScratch("! %s for the email area refused", verb)));
    return;
  }
  LoadJoinLines();
  const bool joined = !JoinLinesOf(area.Name.view()).empty();
  if (joined == (control == Control::kAdd)) {
    PutText(FormatScratch(joined ? "You are already in %.60s.\n" : "You are not in %.60s.\n", name.c_str()));
    return;
  }
  const std::string pointer = control == Control::kAdd ? HighestMessage(area) : std::string("0");
  if (!ReplaceJoinLines(ChangedJoinLines(control, pointer))) {
    Refuse(std::string(FormatScratch("Your areas could not be changed; %.60s stays as it was.\n", name.c_str())),
           std::string(FormatScratch("! Couldn't replace %s", Session.JoinFile.c_str())));
    return;
  }
  if (control == Control::kAdd) {
    area.Tally = 0;
    area.LastRead = pointer;
    PutText(FormatScratch("Joined %.60s; your next download starts with its new messages.\n", name.c_str()));
    WriteLog(FormatScratch("+ Joined %.60s at message %s (ADD from the reader)", name.c_str(), pointer.c_str()));
  } else {
    area.Tally = ScanRecord::kNotSelected;
    PutText(FormatScratch("Left %.60s.\n", name.c_str()));
    WriteLog(FormatScratch("+ Left %.60s (DROP from the reader)", name.c_str()));
  }
  UpdateScanRecord();
}

}  // namespace

bool CarryOutAreaControl(DosStream* messages, const uint8_t* header) {
  using namespace qwk_header;
  const Control control = ControlOf(header);
  if (control == Control::kNone) return false;
  CarryOut(control, ReadHeaderNumber(header, kMessageNumber));
  SkipText(messages, ReadHeaderNumber(header, kBlockCount));
  return true;
}
