#include "waffle/area_scan.h"

#include <string>

#include "base/activity_log.h"
#include "base/door_session.h"
#include "base/version.h"
#include "link/caller_io.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"
#include "qwk/control_files.h"
#include "qwk/index_file.h"
#include "qwk/message_text.h"
#include "qwk/plain_download.h"
#include "records/scan_list_record.h"
#include "waffle/join_file.h"
#include "waffle/join_lines.h"
#include "waffle/message_list.h"

namespace {

constexpr const char kWipe[] = "\b\b\b\b\b\b";

void LogIfDebug(std::string_view text) {
  if (Session.Debug) WriteLog(text);
}

// One pass over the area's directory. Takes every file beyond the pointer (every
// email file), sets found when a file at or beyond the pointer exists; false
// when the heap ran out and finding must stop.
bool SearchArea(bool& found) {
  ScanRecord& area = Session.Area;
  const bool email = area.Number == ScanRecord::kEmailArea;
  const std::string wildcard = email ? std::string(Session.UserId.view()) + ".*" : std::string("*.");
  const int32_t pointer = MessageNumber(area.LastRead.view());
  // The area is listed through the handle its messages are opened by next;
  // an area whose directory does not open has no messages.
  DosDirectory* directory = KeptMessageDirectory(area.Directory.view());
  DosFind find;
  for (bool more = directory != nullptr && find.First(directory, wildcard); more; more = find.Next()) {
    ShowSpinner();
    const std::string& file = find.Name();
    const int32_t number = MessageNumber(file);
    if (number == pointer) found = true;
    if (number <= pointer && !email) continue;
    found = true;
    std::string name = email ? EmailNumber(file) : file;
    // A name that a pointer could not hold, or an email file without a number,
    // is not a message the door can account for: it stays where it is.
    if (name.empty() || name.size() > kMessageNameLimit) {
      WriteLog(FormatScratch("! Skipped message file %s", file.c_str()));
      continue;
    }
    if (!InsertByNumber(name)) {
      WriteLog("! Not enough memory to get all new messages");
      return false;
    }
    if (Session.Debug) WriteLog(FormatScratch("[Found Msg: %s]", file.c_str()));
  }
  return true;
}

void FindNewMessages() {
  ScanRecord& area = Session.Area;
  bool found = false;
  while (!found) {
    if (area.Tally < 0 || Session.TotalFound >= Session.MaxMsgsTotal) return;
    if (!SearchArea(found)) return;
    if (found) return;
    // A pointer beyond every message is stale: everything in the area is new.
    if (area.LastRead == "0") return;
    area.LastRead = "0";
  }
}

void CallPacketWriter() {
  if (Session.PacketMode == packet_mode::kQwkPacket) {
    WriteAreaMessage();
  } else {
    AppendPlainMessage();
  }
}

void PackMessages() {
  ScanRecord& area = Session.Area;
  const std::size_t count = MessageCount();
  std::size_t head = 0;
  do {
    bool took = false;
    if (head < count && area.Tally >= 0 && area.Tally < Session.MaxMsgsPer &&
        Session.TotalFound < Session.MaxMsgsTotal) {
      ShowSpinner();
      area.LastRead = MessageAt(head).Name;
      area.Tally += 1;
      Session.TotalFound += 1;
      took = true;
      if (area.Number == ScanRecord::kEmailArea) NotePackedEmail(MessageAt(head).Name);
      if (Session.Debug) WriteLog(FormatScratch("[Writing Message #: %.0f]", static_cast<double>(area.Tally)));
    }
    if (head < count) {
      Session.MessageName = MessageAt(head).Name;
    } else {
      Session.MessageName.Clear();
    }
    CallPacketWriter();
    if (area.Tally > 0) ++head;
    if (area.Tally >= Session.MaxMsgsPer || Session.TotalFound >= Session.MaxMsgsTotal) break;
    // Nothing taken means a limit holds; a limit that no comparison can reach
    // (not a number) must not keep the writer turning forever.
    if (!took) break;
  } while (area.Tally > ScanRecord::kNotSelected && head < count);
  Session.MessageName.Clear();
}

void ShowTableHead() {
  PutText("\f");
  PutText(FormatScratch("\n------[ Building %s Mail Packet ]-----------------------", kVersionText));
  PutText("\n Area                                                 Last      Msgs  ");
  PutText("\n Num       Newsgroup Name               Qwk Name      Read      Found ");
  PutText("\n-----------------------------------------------------------------------");
  PutText("\n");
}

void ScanSelectedArea() {
  ScanRecord& area = Session.Area;
  LogIfDebug("[Scanning]");
  PutChar(13);
  std::string line = FormatScratch("[%5u]    %25.25s    %10.10s    %-10.10s", static_cast<unsigned>(area.Number),
                                   area.Name.c_str(), area.QwkName.c_str(), area.LastRead.c_str());
  PutText(line);
  LogIfDebug(line);
  FindAreaMessages();
  if (area.Tally > 0) ++AreaScan.PackedAreas;
  const double tally = area.Tally;
  PutText(FormatScratch("%-10.0f\n", tally));
  if (Session.Debug) WriteLog(FormatScratch("New Msgs: %-10.0f\n", tally));
}

}  // namespace

AreaScanState AreaScan;

void ScanAreas() {
  AreaScan.PackedAreas = 0;
  // The new join file is written from the join file as it is now.
  ForgetJoinLines();
  ShowTableHead();
  // An area's line of the table is drawn in pieces as its scan goes on; drawn
  // quickly, it goes out in one write.
  HoldOutputToLineEnds(true);
  if (Session.ScanListStream != nullptr) {
    DosSeek(Session.ScanListStream, 0, kDosSeekSet);
    uint8_t bytes[scan_record::kSize];
    while (DosRead(Session.ScanListStream, bytes, sizeof bytes) == sizeof bytes) {
      DecodeScanRecord(bytes, Session.Area);
      PutChar(13);
      PutText("Scanning...  ");
      ShowSpinner();
      if (Session.Area.Tally >= 0) {
        ScanSelectedArea();
      } else if (Session.Area.Tally == ScanRecord::kNotSelected) {
        FindAreaMessages();
      }
    }
  }
  HoldOutputToLineEnds(false);
  PutChar(13);
  std::string total = FormatScratch("Total Messages found: %.0f", static_cast<double>(Session.TotalFound));
  PutText(total);
  if (Session.Debug) {
    WriteLog(total);
    WriteLog("([End Scan]");
  }
  FinishNewJoinFile();
  CloseMessageDirectory();
  CloseControlFile();
}

void FindAreaMessages() {
  ScanRecord& area = Session.Area;
  ClearMessageList();
  if (Session.PacketMode == packet_mode::kQwkPacket) StartPacket();
  if (area.Tally >= 0) PutText("Scan  ");
  FindNewMessages();
  SortMessageList();
  if (area.Tally >= 0) {
    PutText(kWipe);
    PutText("RdWr  ");
  }
  PackMessages();
  ClearMessageList();
  if (area.Number != ScanRecord::kEmailArea) WriteJoinLine();
  if (area.Tally >= 0) PutText(kWipe);
  if (Session.PacketMode == packet_mode::kQwkPacket) AddBulletins();
}

std::string EmailNumber(std::string_view file_name) {
  size_t dot = file_name.find('.');
  return dot == std::string_view::npos ? std::string() : std::string(file_name.substr(dot + 1));
}

int PackedAreaCount() { return AreaScan.PackedAreas; }
