// The text records of one message, and the split of a message with too many
// lines into parts that each carry their own header and index record.
#include <cstring>
#include <vector>

#include "platform/dos_file.h"
#include "qwk/index_file.h"
#include "qwk/message_text.h"
#include "qwk/packet_files.h"
#include "qwk/qwk_message.h"
#include "records/qwk_header.h"
#include "session/activity_log.h"
#include "session/byte_fields.h"
#include "session/door_session.h"

namespace {

using namespace qwk_header;

constexpr std::size_t kRecord = kSize;
constexpr int kLineCountLimit = 85;
// BlockCount holds six digits: a part closes (with its notice record) before
// its count would need a seventh, or a reader walking the packet by the counts
// would land inside the text.
constexpr int kBlockCountLimit = 999999;
constexpr std::size_t kCarryOverLimit = 93;
constexpr char kContinuationNotice[] = "\xE3---> Continued in next message <---";
static_assert(sizeof kContinuationNotice - 1 == 36);
constexpr uint8_t kLineEnd = 0xE3;

// A part's records are gathered here and go out behind their finished header
// in one write. A part that grows beyond this (a huge file with few lines) is
// written as it comes, behind a placeholder header that is patched at its end.
constexpr std::size_t kHeldPartLimit = 1024 * 1024;

struct Part {
  std::vector<uint8_t> records;
  bool spilled = false;
  float header_record = 0;
  int record_count = 1;
};

void Emit(Part& part, const uint8_t* record, const std::string& packet_path) {
  if (part.spilled) {
    WriteOrFail(Session.PacketStream, record, kRecord, packet_path);
  } else {
    part.records.insert(part.records.end(), record, record + kRecord);
    if (part.records.size() >= kHeldPartLimit) {
      WriteOrFail(Session.PacketStream, QwkHeaderBuffer(), kRecord, packet_path);
      WriteOrFail(Session.PacketStream, part.records.data(), part.records.size(), packet_path);
      part.records.clear();
      part.spilled = true;
    }
  }
  part.record_count += 1;
  PacketRecordNumber += 1;
}

void BeginPart(Part& part) {
  PacketRecordNumber += 1;
  AppendIndexRecord();
  part.records.clear();
  part.spilled = false;
  part.header_record = PacketRecordNumber;
  part.record_count = 1;
}

void ClosePart(Part& part, const std::string& packet_path) {
  uint8_t* header = QwkHeaderBuffer();
  PutU16Le(header, kConferenceNumber.offset, Session.Area.Number);
  char count[16];
  std::snprintf(count, sizeof count, "%-6i", part.record_count);
  PutField(header, kBlockCount, count);
  DosStream* packet = Session.PacketStream;
  if (!part.spilled) {
    WriteOrFail(packet, header, kRecord, packet_path);
    if (!part.records.empty()) WriteOrFail(packet, part.records.data(), part.records.size(), packet_path);
    return;
  }
  const int64_t at = (static_cast<int64_t>(part.header_record) - 1) * static_cast<int64_t>(kRecord);
  if (DosSeek(packet, at, kDosSeekSet) != 0) Fatal(FormatScratch("Error writing %s", packet_path.c_str()));
  WriteOrFail(packet, header, kRecord, packet_path);
  if (DosSeek(packet, 0, kDosSeekEnd) != 0) Fatal(FormatScratch("Error writing %s", packet_path.c_str()));
}

// Fills a record with the next text; returns the characters read and adds
// the line ends among them. record has room for two records: where the text
// holds a whole record's worth of bytes, a run is copied as that many (one
// copy of a fixed size, quicker than one of the run's own), and only the
// run's bytes count.
std::size_t ReadRecord(MessageText& text, uint8_t* record, int& line_ends) {
  std::size_t n = 0;
  while (n < kRecord) {
    // Text between line ends is copied in runs; only the line ends (and the
    // end of the text) go through the character reader.
    if (std::size_t run = text.PlainRun(kRecord - n)) {
      if (text.len - text.pos >= kRecord) {
        std::memcpy(record + n, text.RunStart(), kRecord);
      } else {
        std::memcpy(record + n, text.RunStart(), run);
      }
      text.Skip(run);
      n += run;
      continue;
    }
    int c = text.Next();
    if (c < 0) break;
    if (c == '\n') {
      c = kLineEnd;
      ++line_ends;
    }
    record[n++] = static_cast<uint8_t>(c);
  }
  if (n < kRecord) std::memset(record + n, ' ', kRecord - n);
  return n;
}

// The rest of the current line (at most the carry-over), then the notice.
void FillNoticeRecord(MessageText& text, uint8_t* record) {
  std::memset(record, ' ', kRecord);
  std::size_t n = 0;
  while (n < kCarryOverLimit) {
    int c = text.Next();
    if (c < 0 || c == '\r' || c == '\n') break;
    record[n++] = static_cast<uint8_t>(c);
  }
  std::size_t room = kRecord - n;
  std::size_t notice = sizeof kContinuationNotice - 1;
  std::memcpy(record + n, kContinuationNotice, notice < room ? notice : room);
}

}  // namespace

void WriteMessageBody(const std::string& path) {
  const std::string packet_path = MessagesPath();
  if (Session.PacketStream == nullptr) Fatal(FormatScratch("! Error opening %s", packet_path.c_str()));
  static Part part;
  int line_ends = 0;
  BeginPart(part);
  MessageText& text = CurrentMessageText();
  if (text.path == path) {
    RewindMessageText(text);
  } else {
    OpenMessageText(text, path);
  }
  uint8_t record[2 * kRecord];
  while (ReadRecord(text, record, line_ends) > 0) {
    Emit(part, record, packet_path);
    if (line_ends < kLineCountLimit && part.record_count < kBlockCountLimit - 1) continue;
    FillNoticeRecord(text, record);
    Emit(part, record, packet_path);
    ClosePart(part, packet_path);
    BeginPart(part);
    line_ends = 0;
    Session.TotalFound += 1;
  }
  ClosePart(part, packet_path);
  CloseMessageText(text);
  text.path.clear();  // the next message is always read afresh
}
