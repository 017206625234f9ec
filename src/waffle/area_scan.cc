#include "waffle/area_scan.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/activity_log.h"
#include "base/door_session.h"
#include "base/version.h"
#include "link/caller_io.h"
#include "platform/dos_file.h"
#include "records/scan_list_record.h"
#include "source/message_source.h"
#include "waffle/download_kind.h"
#include "waffle/join_file.h"
#include "waffle/join_lines.h"
#include "waffle/message_list.h"

namespace {

constexpr const char kWipe[] = "\b\b\b\b\b\b";

void LogIfDebug(std::string_view text) {
  if (Session.Debug) WriteLog(text);
}

// What one pass over the area's messages takes: every message beyond the
// pointer (every email file), noting whether one at or beyond the pointer
// exists.
class AreaSearch final : public MessageSink {
 public:
  AreaSearch(bool email, int32_t pointer, bool& found) : email_(email), pointer_(pointer), found_(found) {}

  bool Take(std::string_view file) override {
    ShowSpinner();
    const int32_t number = MessageNumber(file);
    if (number == pointer_) found_ = true;
    if (number <= pointer_ && !email_) return true;
    found_ = true;
    std::string name = email_ ? EmailNumber(file) : std::string(file);
    // A name that a pointer could not hold, or an email file without a number,
    // is not a message the door can account for: it stays where it is.
    if (name.empty() || name.size() > kMessageNameLimit) {
      WriteLog(FormatScratch("! Skipped message file %s", std::string(file).c_str()));
      return true;
    }
    if (!InsertByNumber(name)) {
      WriteLog("! Not enough memory to get all new messages");
      return false;
    }
    if (Session.Debug) WriteLog(FormatScratch("[Found Msg: %s]", std::string(file).c_str()));
    return true;
  }

 private:
  bool email_;
  int32_t pointer_;
  bool& found_;
};

// The area's source could not be read: the caller and the log are told, and
// the area's pointer stays where the messages packed left it.
void NoteSourceFailure(MessageSource& source) {
  AreaScan.SourceFailure = source.FailureText();
  WriteLog("! " + AreaScan.SourceFailure);
}

// One pass over the area's messages; false when finding must stop (the heap
// ran out, or the source failed).
bool SearchArea(bool& found) {
  ScanRecord& area = Session.Area;
  AreaSearch search(area.Number == ScanRecord::kEmailArea, MessageNumber(area.LastRead.view()), found);
  MessageSource& source = SourceOf(area);
  ListOutcome outcome = source.List(area, MessageNumber(area.LastRead.view()), search);
  if (outcome == ListOutcome::kFailed) NoteSourceFailure(source);
  return outcome == ListOutcome::kListed;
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

// How many messages from the head on the limits may still let in, at most
// most: so many a source is asked to make ready at once.
std::size_t MessagesAhead(std::size_t head, std::size_t count, std::size_t most) {
  const ScanRecord& area = Session.Area;
  double room = static_cast<double>(count - head);
  room = std::min(room, static_cast<double>(Session.MaxMsgsPer) - area.Tally);
  room = std::min(room, static_cast<double>(Session.MaxMsgsTotal) - Session.TotalFound);
  return room >= 1 ? static_cast<std::size_t>(std::min(room, static_cast<double>(most))) : 1;
}

// The names of the messages from the head on that a source is given, kept
// from one message to the next of an area's packing: the window moves on by
// one name a message, not rebuilt whole.
struct AheadNames {
  std::vector<std::string_view> names;
  std::size_t first = 0;  // the position of names[skip] in the area's list
  std::size_t skip = 0;
  void Clear() { names.clear(), first = skip = 0; }
  // The names from head on, ahead of them.
  const std::string_view* From(std::size_t head, std::size_t ahead) {
    if (names.size() - skip == 0 || head < first) {
      Clear();
      first = head;
    }
    const std::size_t moved = std::min(head - first, names.size() - skip);
    skip += moved;
    first += moved;
    if (first != head) {
      Clear();
      first = head;
    }
    if (skip > names.size() / 2 && skip > 64) {
      names.erase(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(skip));
      skip = 0;
    }
    while (names.size() - skip < ahead) names.push_back(MessageAt(head + names.size() - skip).Name);
    return names.data() + skip;
  }
};

AheadNames& Ahead() {
  static AheadNames ahead;
  return ahead;
}

// Makes the head message ready; a message gone from its source since the
// listing is passed over (head moves on). False when there is nothing to take.
bool FetchHead(std::size_t& head, std::size_t count) {
  const ScanRecord& area = Session.Area;
  MessageSource& source = SourceOf(area);
  const std::size_t most = source.FetchAhead();
  if (most == 0) return true;  // the source opens each message as it is read
  while (head < count) {
    std::size_t ahead = MessagesAhead(head, count, most);
    const std::string_view* names = Ahead().From(head, ahead);
    FetchOutcome outcome = source.Fetch(area, names, ahead);
    if (outcome == FetchOutcome::kReady) return true;
    if (outcome == FetchOutcome::kFailed) {
      NoteSourceFailure(source);
      return false;
    }
    WriteLog(FormatScratch("! Message %s is gone from %s", MessageAt(head).Name, area.Name.c_str()));
    ++head;
  }
  return false;
}

void PackMessages() {
  ScanRecord& area = Session.Area;
  const std::size_t count = MessageCount();
  std::size_t head = 0;
  Ahead().Clear();  // another area's list, or this one's made again
  bool first = true;
  do {
    bool took = false;
    if (head < count && area.Tally >= 0 && area.Tally < Session.MaxMsgsPer &&
        Session.TotalFound < Session.MaxMsgsTotal && FetchHead(head, count)) {
      ShowSpinner();
      area.LastRead = MessageAt(head).Name;
      area.Tally += 1;
      Session.TotalFound += 1;
      took = true;
      if (area.Number == ScanRecord::kEmailArea) NotePackedEmail(MessageAt(head).Name);
      if (Session.Debug) WriteLog(FormatScratch("[Writing Message #: %.0f]", static_cast<double>(area.Tally)));
    }
    // Once messages were packed, one that could not be had ends the area.
    if (!took && !first) break;
    first = false;
    if (head < count) {
      Session.MessageName = MessageAt(head).Name;
    } else {
      Session.MessageName.Clear();
    }
    ChosenDownload().Writer().WriteMessage();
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
  if (!AreaScan.SourceFailure.empty()) PutText("! " + AreaScan.SourceFailure + "\n");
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
  CloseMessageSources();
  ChosenDownload().Writer().EndScan();
}

void FindAreaMessages() {
  ScanRecord& area = Session.Area;
  ClearMessageList();
  AreaScan.SourceFailure.clear();
  DownloadWriter& writer = ChosenDownload().Writer();
  writer.StartArea();
  if (area.Tally >= 0) PutText("Scan  ");
  FindNewMessages();
  SortMessageList();
  if (area.Tally >= 0) {
    PutText(kWipe);
    PutText("RdWr  ");
  }
  PackMessages();
  ClearMessageList();
  SourceOf(area).EndArea();
  if (area.Number != ScanRecord::kEmailArea) WriteJoinLine();
  if (area.Tally >= 0) PutText(kWipe);
  writer.EndArea();
}

std::string EmailNumber(std::string_view file_name) {
  size_t dot = file_name.find('.');
  return dot == std::string_view::npos ? std::string() : std::string(file_name.substr(dot + 1));
}

int PackedAreaCount() { return AreaScan.PackedAreas; }
