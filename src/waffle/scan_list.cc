/*
 * Builds the numbered list of areas and writes it record by record to the scan list stream.
 * BuildScanList puts email first as area 0, then goes through the forums files named in
 * Session.ForumsFile, and LookupJoin marks each forum area as selected or not. Session.Area is the
 * one working record: it is filled, encoded and written for one area, then overwritten by the
 * next, so whatever it held before the build is lost. Join lines and selection names are loaded on
 * the first lookup and kept for the later ones.
 */
#include "waffle/scan_list.h"

#include <string>
#include <unordered_set>

#include "base/activity_log.h"
#include "base/ascii_case.h"
#include "base/door_session.h"
#include "base/version.h"
#include "link/caller_io.h"
#include "platform/dos_file.h"
#include "records/scan_list_record.h"
#include "waffle/forum_file.h"
#include "waffle/join_lines.h"

ScanListState ScanList;

namespace {

void LoadSelection() {
  if (ScanList.SelectionLoaded) return;
  ScanList.SelectionLoaded = true;
  // The stream may stand anywhere, so it is wound back to take in the whole selection.
  DosSeek(Session.JoinSelectStream, 0, kDosSeekSet);
  std::string line;
  while (ReadWholeLine(Session.JoinSelectStream, line)) {
    if (!line.empty()) ScanList.Selection.insert(FoldAscii(line));
  }
}

void WriteCurrentRecord() {
  uint8_t bytes[scan_record::kSize];
  EncodeScanRecord(Session.Area, bytes);
  DosWrite(Session.ScanListStream, bytes, sizeof bytes);
}

// The directory of the static file, where Waffle keeps its forums files.
std::string StaticDirectory() {
  // Cuts at the last backslash, or at the last slash when there is no backslash:
  // "C:\waffle\static" gives "C:\waffle".
  std::string_view path = Session.StaticFile.view();
  std::size_t cut = path.rfind('\\');
  if (cut == std::string_view::npos) cut = path.rfind('/');
  if (cut == std::string_view::npos) Fatal("Static env variable messed up.");
  return std::string(path.substr(0, cut));
}

// Adds every area of one forums file, numbering on from next_number.
void AddForumsFile(std::string_view name, unsigned& next_number) {
  std::string path = StaticDirectory() + "\\" + std::string(name);
  DosFile file(DosOpen(path, "rt"));
  if (file == nullptr) Fatal("Error opening " + HostPath(path) + "\n");
  ForumEntry entry;
  while (ReadForumEntry(file.get(), entry)) {
    // An area whose QWK name is empty, for instance through "/qn=*no*", gets no record and uses up
    // no number, so the numbers written stay consecutive.
    if (entry.QwkName.empty()) continue;
    ScanRecord& area = Session.Area;
    area.Name = entry.AreaName.view();
    area.Directory = entry.Directory.view();
    area.QwkName = entry.QwkName.view();
    // An area the join file lacks keeps no pointer of another area.
    area.LastRead = "0";
    // LookupJoin also sets Session.Area.LastRead, so it has to run after the "0" above and before
    // the record is written.
    area.Tally = LookupJoin(area.Name.view()) ? 0.0f : ScanRecord::kNotSelected;
    area.Number = static_cast<uint16_t>(next_number);
    WriteCurrentRecord();
    // The carriage return goes back over the last name, and padding to 11 columns wipes what a
    // longer one left behind.
    PutChar(13);
    PutText(FormatScratch("%-11s", area.QwkName.c_str()));
    ++next_number;
  }
}

}  // namespace

void BuildScanList() {
  PutText("\f");
  PutText("\n");
  PutText(kVersionText);
  PutText("\nOffline mail for Waffle: QWK, text and rnews\n");
  PutText("\nScanning message areas, please wait...  \n");

  ScanRecord& email = Session.Area;
  email = ScanRecord();
  email.Number = ScanRecord::kEmailArea;
  email.Tally = 0;
  email.Name = "Email Messages";
  email.QwkName = "Email";
  email.Directory = FormatScratch("%s\\%s", Session.UserDir.c_str(), Session.UserId.c_str());
  email.LastRead = "0";
  WriteCurrentRecord();

  unsigned next_number = 1;
  std::string_view names = Session.ForumsFile.view();
  // Each area's name overwrites the last one's on one line: drawn quickly,
  // many of them go out in one write.
  HoldOutputToLineEnds(true);
  while (true) {
    std::size_t end = names.find_first_of(" \r\n");
    std::string_view name = names.substr(0, end);
    // An empty name ends the list, as happens after a trailing line end.
    if (name.empty()) break;
    AddForumsFile(name, next_number);
    if (end == std::string_view::npos) break;
    names.remove_prefix(end + 1);
  }
  HoldOutputToLineEnds(false);
  // next_number is one past the last number given: after three forum areas it is 4 and the count
  // is "3". Email is not counted.
  Session.AreaCount = FormatScratch("%u", next_number - 1);
}

bool LookupJoin(std::string_view area_name) {
  LoadJoinLines();
  const std::vector<std::size_t>& found = JoinLinesOf(area_name);
  // When the join file names an area more than once, its first line supplies the pointer. This
  // happens before the selection is looked at, so an area left out of the selection still carries
  // its pointer in the record.
  if (!found.empty()) Session.Area.LastRead = JoinPointerText(HeldJoinLines()[found.front()]);
  if (Session.JoinSelectStream != nullptr) {
    LoadSelection();
    if (ScanList.Selection.count(FoldAscii(area_name)) == 0) return false;
  }
  // A selection only narrows the joined areas: a selected area that the join file lacks is still
  // not taken.
  return !found.empty();
}
