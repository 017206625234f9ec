// The text records of one message, and the split of a message with too many
// lines into parts that each carry their own header and index record.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/activity_log.h"
#include "base/byte_fields.h"
#include "base/door_session.h"
#include "platform/dos_file.h"
#include "qwk/headers_file.h"
#include "qwk/index_file.h"
#include "qwk/message_text.h"
#include "qwk/packet_files.h"
#include "qwk/packet_state.h"
#include "qwk/qwk_message.h"
#include "records/qwk_header.h"

namespace {

using namespace qwk_header;

constexpr std::size_t kRecord = kSize;
constexpr uint8_t kLineEnd = 0xE3;

// Sixteen bytes, and a mark (0 or -1) for each.
using Block = uint8_t __attribute__((vector_size(16)));
using BlockMarks = signed char __attribute__((vector_size(16)));
static_assert(kRecord % sizeof(Block) == 0);

// The parts of a message are gathered in memory, each behind a slot for its
// header that is filled when the part closes, and go out in one write once
// they fill as much as the packet stream's buffer holds (the stream writes
// what it holds and these bytes straight from here, in whole pages: a big
// message goes out in writes of that size, half of it took more time a byte)
// and at the message's end. A part that outgrows kSpillLimit while open (a huge file with few
// lines) goes out as it comes, behind a placeholder header that is patched at
// its end.
constexpr std::size_t kGatherLimit = kPacketBuffer;
constexpr std::size_t kSpillLimit = 64 * 1024;

// Each record is built in place, at the end of the bytes held (Slot), with
// room for two behind it; the storage only grows, and is kept for the next
// message.
struct Part {
  std::vector<uint8_t> records;
  std::size_t held = 0;   // bytes held: closed parts, then the open one
  std::size_t start = 0;  // where the open part's header slot is
  bool spilled = false;
  float header_record = 0;
  int record_count = 1;

  uint8_t* Slot() {
    if (records.size() < held + 2 * kRecord) [[unlikely]] {
      // Doubling, but never past the most ever held: closed parts just short
      // of the gather limit and an open one just short of spilling.
      constexpr std::size_t kMost = kGatherLimit + kSpillLimit + 3 * kRecord;
      records.resize(std::max(held + 2 * kRecord, std::min(2 * records.size(), kMost)));
    }
    return records.data() + held;
  }
};

// The packet's path is made only for the message of a failed write.
[[noreturn]] [[gnu::noinline]] void FailWrite() { FailWriting(MessagesPath()); }

void PutOrFail(DosStream* packet, const void* bytes, std::size_t size) {
  if (DosWrite(packet, bytes, size) != size) [[unlikely]] FailWrite();
}

void WriteHeld(Part& part) {
  if (part.held > 0) PutOrFail(Session.PacketStream, part.records.data(), part.held);
  part.held = part.start = 0;
}

// The open part has outgrown kSpillLimit: what is held goes out, the part's
// header slot holding a placeholder.
[[gnu::noinline]] void Spill(Part& part) {
  std::memcpy(part.records.data() + part.start, QwkHeaderBuffer(), kRecord);
  WriteHeld(part);
  part.spilled = true;
}

// Takes the record built at the part's slot.
inline void Emit(Part& part) {
  if (part.spilled) [[unlikely]] {
    PutOrFail(Session.PacketStream, part.Slot(), kRecord);
  } else {
    part.held += kRecord;
    if (part.held - part.start - kRecord >= kSpillLimit) [[unlikely]] Spill(part);
  }
  part.record_count += 1;
  PacketWriter.PacketRecordNumber += 1;
}

void BeginPart(Part& part) {
  PacketWriter.PacketRecordNumber += 1;
  AppendIndexRecord();
  NotePartHeader(PacketWriter.PacketRecordNumber);
  part.start = part.held;
  part.held += kRecord;
  part.spilled = false;
  part.header_record = PacketWriter.PacketRecordNumber;
  part.record_count = 1;
}

void ClosePart(Part& part) {
  uint8_t* header = QwkHeaderBuffer();
  PutU16Le(header, kConferenceNumber.offset, Session.Area.Number);
  char count[16];
  const char* end = std::to_chars(count, count + sizeof count, part.record_count).ptr;
  PutField(header, kBlockCount, std::string_view(count, static_cast<std::size_t>(end - count)));
  if (!part.spilled) {
    std::memcpy(part.records.data() + part.start, header, kRecord);
    if (part.held >= kGatherLimit) WriteHeld(part);
    return;
  }
  DosStream* packet = Session.PacketStream;
  const int64_t at = (static_cast<int64_t>(part.header_record) - 1) * static_cast<int64_t>(kRecord);
  if (DosSeek(packet, at, kDosSeekSet) != 0) FailWrite();
  PutOrFail(packet, header, kRecord);
  if (DosSeek(packet, 0, kDosSeekEnd) != 0) FailWrite();
}

// The record from text held in memory with room to spare ahead (a record
// takes at most two bytes of text a character, CR LF for a line end, and a
// search may look up to one block past the record's last byte): a block of
// bytes at a time while none of them is a control byte (below 0x20; the line
// ends and Ctrl-Z are among them), the control bytes one at a time,
// translated as ReadRecord translates them. The record's storage has room
// for a block past its end.
constexpr std::size_t kHeldAhead = 2 * kRecord + 16;

// Copies from's bytes to record up to the first control byte or room bytes,
// sixteen at a time; returns how many come before that byte (room or more
// when none comes before room).
std::size_t CopyPlain(const uint8_t* from, uint8_t* record, std::size_t room) {
  std::size_t plain = 0;
  for (;;) {
    Block block;
    std::memcpy(&block, from + plain, sizeof block);
    std::memcpy(record + plain, &block, sizeof block);
    // A mark for each byte below 20h: in a little-endian word the first
    // marked byte of the text is the word's lowest.
    BlockMarks controls = block < 0x20;
    uint64_t halves[2];
    std::memcpy(halves, &controls, sizeof halves);
    if (halves[0] != 0) return plain + static_cast<std::size_t>(std::countr_zero(halves[0])) / 8;
    if (halves[1] != 0) return plain + 8 + static_cast<std::size_t>(std::countr_zero(halves[1])) / 8;
    plain += sizeof block;
    if (plain >= room) return plain;
  }
}

std::size_t ReadHeldRecord(MessageText& text, uint8_t* record, int& line_ends) {
  const uint8_t* from = text.RunStart();
  std::size_t n = 0, used = 0;
  while (n < kRecord) {
    std::size_t plain = CopyPlain(from + used, record + n, kRecord - n);
    if (plain >= kRecord - n) {
      used += kRecord - n;
      n = kRecord;
      break;
    }
    n += plain;
    used += plain;
    uint8_t c = from[used++];
    if (c == 0x1A) {
      text.at_end = true;
      break;
    }
    if (c == '\n' || (c == '\r' && from[used] == '\n')) {
      if (c == '\r') ++used;
      c = kLineEnd;
      ++line_ends;
    }
    record[n++] = c;
  }
  text.Skip(used);
  if (n < kRecord) std::memset(record + n, ' ', kRecord - n);
  return n;
}

// A record's worth of text with line feeds but no carriage return and no
// Ctrl-Z among its 128 bytes (nearly every record of a news spool's text) is
// those bytes with each line feed made E3h: it goes through in blocks, with
// no byte handled alone. Returns false, with the record's storage scribbled
// on, when the bytes hold a carriage return or a Ctrl-Z.
bool ReadFeedOnlyRecord(const uint8_t* from, uint8_t* record, int& line_ends) {
  BlockMarks stops{}, feeds{};
  for (std::size_t at = 0; at < kRecord; at += sizeof(Block)) {
    Block block;
    std::memcpy(&block, from + at, sizeof block);
    BlockMarks feed = block == '\n';
    stops |= (block == '\r') | (block == 0x1A);
    feeds -= feed;  // a mark is -1
    block ^= (Block)feed & static_cast<uint8_t>('\n' ^ kLineEnd);
    std::memcpy(record + at, &block, sizeof block);
  }
  uint64_t halves[2];
  std::memcpy(halves, &stops, sizeof halves);
  if ((halves[0] | halves[1]) != 0) return false;
  // Sixteen counts of at most eight: their sum fits the top byte of the product.
  std::memcpy(halves, &feeds, sizeof halves);
  line_ends += static_cast<int>(((halves[0] + halves[1]) * 0x0101010101010101ULL) >> 56);
  return true;
}

// Fills a record with the next text; returns the characters read and adds
// the line ends among them. record has room for two records: where the text
// holds a whole record's worth of bytes, a run is copied as that many (one
// copy of a fixed size, quicker than one of the run's own), and only the
// run's bytes count. A text that has shown a carriage return (DOS line ends)
// is not tried for the line-feed-only form again (feed_only).
std::size_t ReadRecord(MessageText& text, uint8_t* record, int& line_ends, bool& feed_only) {
  if (feed_only && !text.at_end && text.len - text.pos >= kRecord) {
    if (ReadFeedOnlyRecord(text.RunStart(), record, line_ends)) {
      text.Skip(kRecord);
      return kRecord;
    }
    feed_only = std::memchr(text.RunStart(), '\r', kRecord) == nullptr;
  }
  if constexpr (std::endian::native == std::endian::little) {
    if (!text.at_end && text.len - text.pos >= kHeldAhead) return ReadHeldRecord(text, record, line_ends);
  }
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
  while (n < kSplitCarry) {
    int c = text.Next();
    if (c < 0 || c == '\r' || c == '\n') break;
    record[n++] = static_cast<uint8_t>(c);
  }
  std::size_t room = kRecord - n;
  std::size_t notice = kContinuationNotice.size();
  std::memcpy(record + n, kContinuationNotice.data(), notice < room ? notice : room);
}

}  // namespace

void WriteMessageBody(const std::string& path) {
  if (Session.PacketStream == nullptr) Fatal("! Error opening " + HostPath(MessagesPath()));
  static Part part;
  part.held = 0;  // a run that ended inside a message left its bytes
  int line_ends = 0;
  bool feed_only = true;
  BeginPart(part);
  MessageText& text = CurrentMessageText();
  if (text.path == path) {
    RewindMessageText(text);
  } else {
    OpenMessageText(text, Session.MessageName.view());
  }
  while (ReadRecord(text, part.Slot(), line_ends, feed_only) > 0) {
    Emit(part);
    // A record is kept for the notice, so that the part's count stays within kMostBlocks.
    if (line_ends < kSplitLineEnds && part.record_count < kMostBlocks - 1) continue;
    FillNoticeRecord(text, part.Slot());
    Emit(part);
    ClosePart(part);
    BeginPart(part);
    line_ends = 0;
    Session.TotalFound += 1;
  }
  ClosePart(part);
  WriteHeld(part);
  CloseMessageText(text);
  text.path.clear();  // the next message is always read afresh
}
