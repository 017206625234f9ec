#include "reply/area_control.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/activity_log.h"
#include "base/ascii_case.h"
#include "base/door_session.h"
#include "link/caller_io.h"
#include "platform/dos_file.h"
#include "records/qwk_header.h"
#include "records/scan_list_record.h"
#include "reply/hand_off_file.h"
#include "reply/qwk_reply.h"
#include "reply/reply_tally.h"
#include "source/message_source.h"
#include "waffle/join_file.h"
#include "waffle/join_lines.h"
#include "waffle/message_list.h"

namespace {

constexpr std::size_t kBlock = qwk_header::kSize;

enum class Control { kNone, kAdd, kDrop, kReset };

// Where an area change came from, as the log names it.
constexpr const char* kFromControl = "from the reader";
constexpr const char* kFromReaderFile = "from TODOOR.EXT";

std::string_view FirstWord(std::string_view field) {
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  return field.substr(0, field.find_first_of(std::string_view(" \0", 2)));
}

Control ControlOf(const QwkHeader& header) {
  if (!EqualFolded(FirstWord(header.to), "TESSARY")) return Control::kNone;
  std::string_view subject = FirstWord(header.subject);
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

// Every message number an area's listing gives.
class NumberList final : public MessageSink {
 public:
  bool Take(std::string_view name) override {
    if (name.empty() || name.size() > kMessageNameLimit) return true;
    int32_t number = MessageNumber(name);
    if (number > 0) numbers.push_back(number);
    return true;
  }
  std::vector<int32_t> numbers;
};

// The numbers of the area's messages, lowest first, from wherever the area's
// messages come from.
std::vector<int32_t> MessageNumbers(const ScanRecord& area) {
  NumberList list;
  MessageSource& source = SourceOf(area);
  if (source.List(area, 0, list) == ListOutcome::kFailed) WriteLog("! " + source.FailureText());
  CloseMessageSources();
  std::sort(list.numbers.begin(), list.numbers.end());
  return list.numbers;
}

// The area's highest message number ("0" for an empty area): a joined
// area's pointer, so that its next download starts with what is new.
std::string HighestMessage(const ScanRecord& area) {
  std::vector<int32_t> numbers = MessageNumbers(area);
  return numbers.empty() ? std::string("0") : std::to_string(numbers.back());
}

// The pointer that leaves the last `back` messages new; -1 (no count) is the
// start of the area.
std::string PointerBack(const ScanRecord& area, long back) {
  std::vector<int32_t> numbers = MessageNumbers(area);
  if (back < 0 || static_cast<std::size_t>(back) >= numbers.size()) return "0";
  return std::to_string(numbers[numbers.size() - 1 - static_cast<std::size_t>(back)]);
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
    const bool this_area = EqualFolded(line.Name, name);
    if (control == Control::kDrop && this_area) continue;
    if (control == Control::kReset && this_area) {
      lines.push_back(line.Name + " " + pointer);
      continue;
    }
    lines.push_back(line.HasBlank ? line.Name + " " + line.Pointer : line.Name);
  }
  if (control == Control::kAdd) lines.push_back(std::string(name) + " " + pointer);
  return lines;
}

const char* Verb(Control control) {
  if (control == Control::kAdd) return "ADD";
  return control == Control::kDrop ? "DROP" : "RESET";
}

// back: for RESET, how many messages are to be new again (-1: all).
void CarryOut(Control control, long number, const char* source, long back = -1) {
  const char* verb = Verb(control);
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
  if (control == Control::kReset ? !joined : joined == (control == Control::kAdd)) {
    Refuse(std::string(joined ? FormatScratch("You are already in %.60s.\n", name.c_str())
                              : FormatScratch("You are not in %.60s.\n", name.c_str())),
           std::string(FormatScratch(joined ? "! %s %s refused: already joined" : "! %s %s refused: not joined",
                                     verb, name.c_str())));
    return;
  }
  std::string pointer = "0";
  if (control == Control::kAdd) pointer = HighestMessage(area);
  if (control == Control::kReset) pointer = PointerBack(area, back);
  if (!ReplaceJoinLines(ChangedJoinLines(control, pointer))) {
    Refuse(std::string(FormatScratch("Your areas could not be changed; %.60s stays as it was.\n", name.c_str())),
           std::string(FormatScratch("! Couldn't replace %s", Session.JoinFile.c_str())));
    return;
  }
  if (control == Control::kAdd) {
    area.Tally = 0;
    area.LastRead = pointer;
    PutText(FormatScratch("Joined %.60s; your next download starts with its new messages.\n", name.c_str()));
    WriteLog(FormatScratch("+ Joined %.60s at message %s (ADD %s)", name.c_str(), pointer.c_str(), source));
  } else if (control == Control::kDrop) {
    area.Tally = ScanRecord::kNotSelected;
    PutText(FormatScratch("Left %.60s.\n", name.c_str()));
    WriteLog(FormatScratch("+ Left %.60s (DROP %s)", name.c_str(), source));
  } else {
    area.LastRead = pointer;
    PutText(FormatScratch("Your pointer in %.60s is now at message %s.\n", name.c_str(), pointer.c_str()));
    WriteLog(FormatScratch("+ Pointer of %.60s set to %s (RESET %s)", name.c_str(), pointer.c_str(), source));
  }
  UpdateScanRecord();
}

// A number of a TODOOR.EXT line: digits only; -1 for anything else.
long LineNumber(std::string_view word) {
  if (word.empty() || word.size() > 7) return -1;
  long value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

void NotCarriedOut(std::string_view line, const char* why) {
  std::string shown = ShownText(line.substr(0, 60));
  Refuse(std::string(FormatScratch("Not carried out (%s): %s\n", why, shown.c_str())),
         std::string(FormatScratch("! TODOOR.EXT line not carried out (%s): %s", why, shown.c_str())));
}

// One line of TODOOR.EXT: "AREA n flags" joins (a, p, g) or drops (D) the
// area, "RESET n [count]" moves its pointer; what else a reader may ask for
// (keywords, filters, files) the door does not offer.
void CarryOutReaderLine(std::string_view line) {
  std::vector<std::string_view> words = Words(line);
  if (words.empty()) return;
  const long number = words.size() > 1 ? LineNumber(words[1]) : -1;
  if (EqualFolded(words[0], "AREA") && words.size() == 3 && number >= 0) {
    std::string_view flags = words[2];
    if (flags.find('D') != std::string_view::npos) {
      CarryOut(Control::kDrop, number, kFromReaderFile);
    } else if (flags.find_first_of("apg") != std::string_view::npos) {
      // The door packs an area whole: personal-only selections get every message.
      if (flags.find_first_of("pg") != std::string_view::npos && flags.find('a') == std::string_view::npos) {
        WriteLog(FormatScratch("! AREA %ld: only the whole area is offered, not its personal messages", number));
      }
      CarryOut(Control::kAdd, number, kFromReaderFile);
    } else {
      NotCarriedOut(line, "no change of area the door offers");
    }
    return;
  }
  if (EqualFolded(words[0], "RESET") && (words.size() == 2 || words.size() == 3) && number >= 0) {
    const long back = words.size() == 3 ? LineNumber(words[2]) : -1;
    if (words.size() == 3 && back < 0) {
      NotCarriedOut(line, "not a count");
    } else {
      CarryOut(Control::kReset, number, kFromReaderFile, back);
    }
    return;
  }
  NotCarriedOut(line, "not offered here");
}

}  // namespace

bool CarryOutAreaControl(DosStream* messages, const QwkHeader& header) {
  const Control control = ControlOf(header);
  if (control == Control::kNone) return false;
  BeginReceiptLine("Control message to TESSARY", header.subject);
  CarryOut(control, ReplyArea(header), kFromControl);
  SkipText(messages, ReadHeaderNumber(header.block_count));
  // A control message is no reply to hand over: the counts take it as skipped.
  CountReply(ReplyOutcome::kSkipped, "an area change, no message");
  return true;
}

void CarryOutReaderChanges() {
  std::string path = std::string(Session.MsgDir.view()) + "/TODOOR.EXT";
  DosFile file(DosOpen(path, "rt"));
  if (file == nullptr) return;
  // Lines are short; a reader's file holds a few of them.
  char line[256];
  for (int read = 0; read < 1000 && DosGets(file.get(), line, sizeof line); ++read) {
    std::string_view text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    CarryOutReaderLine(text);
  }
}
