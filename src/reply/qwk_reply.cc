#include "reply/qwk_reply.h"

#include <cstring>
#include <string>

#include "base/activity_log.h"
#include "base/ascii_case.h"
#include "base/byte_fields.h"
#include "base/door_session.h"
#include "base/program_runner.h"
#include "base/text_trim.h"
#include "base/work_dir.h"
#include "link/caller_io.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "platform/dos_heap.h"
#include "records/board_id_block.h"
#include "records/qwk_header.h"
#include "records/scan_list_record.h"
#include "reply/area_control.h"
#include "reply/hand_off_file.h"
#include "reply/hand_off_form.h"
#include "reply/kept_replies.h"
#include "reply/qwke_reply.h"
#include "reply/recipient.h"
#include "reply/reply_thread.h"
#include "reply/reply_tally.h"
#include "reply/sent_replies.h"

namespace {

constexpr std::size_t kBlock = qwk_header::kSize;
// A number is read as far as the area field's seven digits: a longer one
// names no area, no length, and no message of a packet (whose numbers the
// writer cuts to the same field).
constexpr long kNumberLimit = AllNines(qwk_header::kReplyArea.length);


// A fixed-width field's padding: blanks or zero bytes.
std::string_view TrimTrailing(std::string_view text) { return TrimEnd(text, std::string_view(" \0", 2)); }

}  // namespace

bool FindArea(long number) {
  DosStream* list = Session.ScanListStream;
  if (list == nullptr || number < 0) return false;
  DosSeek(list, 0, kDosSeekSet);
  uint8_t record[scan_record::kSize];
  while (DosRead(list, record, sizeof record) == sizeof record) {
    if (GetU16Le(record, scan_record::kNumber.offset) == number) {
      DecodeScanRecord(record, Session.Area);
      return true;
    }
  }
  return false;
}

namespace {

std::string FirstWord(std::string_view field) {
  std::size_t end = field.find_first_of(std::string_view(" \0", 2));
  return std::string(field.substr(0, end));
}

// Copies the reply's text blocks, less the first `drop` bytes; a BlockCount
// beyond the end of the file ends the text where the file ends, so a forged
// count writes nothing extra.
void CopyReplyText(DosStream* messages, DosStream* hand_off, long blocks, std::size_t drop, ReplyDigest& digest) {
  uint8_t text[kBlock];
  for (long n = 1; n < blocks; ++n) {
    std::memset(text, ' ', sizeof text);
    std::size_t got = DosRead(messages, text, sizeof text);
    if (got == 0) return;
    for (uint8_t& b : text) b = TranslateIbmChar(b == 0xE3 ? '\n' : b);
    std::size_t from = drop < sizeof text ? drop : sizeof text;
    drop -= from;
    DosWrite(hand_off, text + from, sizeof text - from);
    AddDigestText(digest, text + from, sizeof text - from);
    if (got < sizeof text) return;
  }
}

void ReportForeignPacket(const BoardIdBlock& block) {
  std::string named = ShownText(BoardIdOf(block));
  WriteLog(FormatScratch("! Reply packet is for board \"%.40s\", not %s; nothing imported", named.c_str(),
                         Session.BBSid.c_str()));
  PutText(FormatScratch("This reply packet was written for another board (%.40s), not %s.\n",
                        named.c_str(), Session.BBSid.c_str()));
  PutText("No replies were imported.\n");
}

enum class ReplyStep {
  kNext,         // the reply is dealt with; on to the next one
  kUnknownArea,  // its area is not the caller's: the import stops
  kNotWritten,   // its hand-off file could not be written: the import stops
};

// One reply, whose header (read from header_offset) has just been decoded;
// the stream stands at its text.
ReplyStep ImportOneReply(DosStream* messages, const QwkHeader& header, int64_t header_offset,
                         const ReplyHeaderSections& sections) {
  if (CarryOutAreaControl(messages, header)) return ReplyStep::kNext;
  long area = ReplyArea(header);
  if (!FindArea(area)) {
    WriteLog("Couldn't match msg area! REP packet bad.");
    PutText("Couldn't match msg area! REP packet bad.");
    return ReplyStep::kUnknownArea;
  }
  bool mail = Session.Area.Number == ScanRecord::kEmailArea;
  ReplyTarget target = mail ? ReplyTarget::kMail : ReplyTarget::kNews;
  bool skip = mail && header.status != '*' && header.status != '+';
  std::string subject(ZText(header.subject));
  const long blocks = ReadHeaderNumber(header.block_count);
  QwkeReply qwke = ReadQwkeReply(messages, blocks);
  if (!qwke.subject.empty()) subject = qwke.subject;
  // The subject is the reader's code page, as the text is.
  for (char& c : subject) c = static_cast<char>(TranslateIbmChar(static_cast<uint8_t>(c)));
  DosFile hand_off(CreateHandOffFile());

  std::string address;
  RecipientCheck recipient = RecipientCheck::kAllowed;
  if (mail) {
    int64_t at = DosTell(messages);
    uint8_t first[kBlock];
    std::memset(first, ' ', sizeof first);
    DosSeek(messages, at + static_cast<int64_t>(qwke.drop), kDosSeekSet);
    std::size_t got = DosRead(messages, first, sizeof first);
    DosSeek(messages, at, kDosSeekSet);
    if (qwke.to.empty()) {
      address = ReadToAddress(first, static_cast<int>(got), false, recipient);
      // A reader that answers an email puts the sender in the header's To
      // field: an address there serves when the text names none.
      std::string header_to = BareAddress(TrimTrailing(ZText(header.to)));
      if (recipient == RecipientCheck::kNoToLine && header_to.find('@') != std::string::npos &&
          AddressIsSafe(header_to)) {
        address = header_to;
        recipient = RecipientCheck::kAllowed;
      }
    } else {
      address = BareAddress(qwke.to);
      if (!AddressIsSafe(address)) recipient = RecipientCheck::kNotAllowed;
    }
  }
  const ReplyThread thread = ThreadOfReply(header, header_offset, sections);
  WriteHandOffHeader(hand_off.get(), target, address, mail ? nullptr : Session.Area.Name.c_str(), subject.c_str(),
                     &thread);
  BeginReceiptLine(mail ? "Email to " + (address.empty() ? std::string("(no recipient)") : address)
                        : std::string(Session.Area.Name.view()),
                   subject);
  PutText(FormatScratch("Newsgroup: %-30.30s    Subject: %-25.25s\n", ShownText(Session.Area.Name.view()).c_str(),
                        ShownText(subject).c_str()));

  std::string to = FirstWord(header.to);
  if (EqualFolded(to, "TESSARY") || EqualFolded(to, "QMAIL")) {
    skip = true;
    PutText("Sorry, feature not yet implemented.\n");
  }

  ReplyDigest digest;
  AddDigestField(digest, mail ? "mail" : "news");
  AddDigestField(digest, mail ? std::string_view(address) : Session.Area.Name.view());
  AddDigestField(digest, subject);
  CopyReplyText(messages, hand_off.get(), blocks, qwke.drop, digest);
  DosPuts(hand_off.get(), "\n");
  if (!CloseHandOffFile(hand_off.release())) return ReplyStep::kNotWritten;

  if (skip) {
    SkipReply();
  } else if (recipient != RecipientCheck::kAllowed) {
    KeepRefusedRecipient(recipient, address);
  } else if (HandOverOnce(target, address, digest)) {
    PutText("Message Imported.\n");
  }
  return ReplyStep::kNext;
}

// How many replies the file holds from this offset on, walked as the import
// walks them; a count that runs past the file ends the walk.
int CountRepliesFrom(DosStream* messages, int64_t from) {
  int replies = 0;
  uint8_t header[kBlock];
  for (int64_t at = from; DosSeek(messages, at, kDosSeekSet) == 0 && DosRead(messages, header, kBlock) == kBlock;) {
    ++replies;
    long blocks = ReadHeaderNumber(DecodeQwkHeader(header).block_count);
    at += static_cast<int64_t>(blocks < 1 ? 1 : blocks) * static_cast<int64_t>(kBlock);
  }
  return replies;
}

// The replies from the one that stopped the import to the end of the file
// would be lost with the work directories: they are kept for the sysop as a
// reply messages file of their own (the packet's first block, then those
// replies), to look at or to import by hand.
void KeepRepliesNotImported(DosStream* messages, const BoardIdBlock& first, int64_t from, long area) {
  // Named so that no board id can make it the messages file being read.
  std::string rest_path = std::string(Session.MsgDir.view()) + "/tessary.rst";
  uint8_t packet_block[kBlock];
  EncodeBoardIdBlock(first, packet_block);
  DosFile rest(DosOpenRegular(rest_path, "wb"));
  bool written = rest != nullptr && DosWrite(rest.get(), packet_block, kBlock) == kBlock;
  DosSeek(messages, from, kDosSeekSet);
  uint8_t buffer[4096];
  for (std::size_t got; written && (got = DosRead(messages, buffer, sizeof buffer)) > 0;) {
    written = DosWrite(rest.get(), buffer, got) == got;
  }
  if (rest != nullptr && DosClose(rest.release()) != 0) written = false;
  std::string kept = written ? KeepFileForSysop(rest_path) : std::string();

  int replies = CountRepliesFrom(messages, from);
  BeginReceiptLine(FormatScratch("Area %ld", area), "");
  const char* noun = replies == 1 ? "reply" : "replies";
  std::string logged(FormatScratch("! Area %ld is not one of the caller's: %d %s not imported, ", area, replies, noun));
  WriteLog(logged + (kept.empty() ? std::string("could not be kept, left for the next upload")
                                  : "kept as " + DosResolvePath(kept)));
  if (kept.empty()) {
    PutText("\nThe rest of this packet could not be kept for the sysop; it stays for your next upload.\n");
  } else {
    PutText(FormatScratch("\nThe rest of this packet (%d %s) has been kept for the sysop.\n", replies, noun));
  }
  const std::string why = FormatScratch("area %ld is not one of yours", area);
  for (int i = 0; i < replies; ++i) CountReply(kept.empty() ? ReplyOutcome::kLeft : ReplyOutcome::kKept, why);
}

// A full disk stops the import: this reply and the ones after it stay in the
// upload, for the next one.
void LeaveRepliesNotWritten(DosStream* messages, int64_t from) {
  int replies = CountRepliesFrom(messages, from);
  WriteLog(FormatScratch("! Import stopped: %d %s left for the next upload", replies, replies == 1 ? "reply" : "replies"));
  PutText("\nThis reply could not be written out (the disk may be full).\n"
          "The import stops here; the rest of your packet stays for your next upload.\n");
  for (int i = 0; i < replies; ++i) CountReply(ReplyOutcome::kLeft, "its hand-off file could not be written");
}

}  // namespace

long ReadHeaderNumber(std::string_view field) {
  const std::size_t length = field.size();
  std::size_t i = 0;
  while (i < length && field[i] == ' ') ++i;
  long value = -1;
  for (; i < length && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = (value < 0 ? 0 : value) * 10 + (field[i] - '0');
    if (value > kNumberLimit) return kNumberLimit + 1;
  }
  return value;
}

long ReplyArea(const QwkHeader& header) { return ReadHeaderNumber(header.message_number); }

bool PacketIsForThisBoard(const BoardIdBlock& block) {
  std::string_view id = TrimTrailing(Session.BBSid.view());
  return !id.empty() && EqualFolded(BoardIdOf(block), id);
}

void ClearWorkDirs() {
  PrepareWorkDir(Session.CompDir.view());
  PrepareWorkDir(Session.MsgDir.view());
}

void FinishUpload() {
  if (!UploadDealtWith()) KeepUnfinishedUpload();
  ClearWorkDirs();
}

void ImportReplyMessages() {
  PutChar(13);
  PutText("Importing replies...                                  \n");
  std::string path = std::string(Session.MsgDir.view()) + "/" + std::string(Session.BBSid.view()) + ".MSG";
  DosFile messages_file(DosOpenRegular(path, "rb"));
  DosStream* messages = messages_file.get();
  if (messages == nullptr) Fatal(FormatScratch("! Can't read %s", path.c_str()));
  // Held so that a Fatal part-way through a reply (the end of the program
  // unwinds through here) gives the file and the buffer back as well.
  DosBlock<uint8_t[]> held(static_cast<uint8_t*>(DosAlloc(kBlock)));
  uint8_t* block = held.get();
  if (block == nullptr) Fatal("! Error allocating memory. Insufficient?");
  LoadSentReplies();

  if (DosRead(messages, block, kBlock) == kBlock) {
    const BoardIdBlock first = DecodeBoardIdBlock(block);
    if (!PacketIsForThisBoard(first)) {
      ReportForeignPacket(first);
    } else {
      // One program a reply: one swap file for them all, and the record
      // open for all its changes.
      SwapFileHold swap_file;
      SentRepliesHold record;
      const ReplyHeaderSections sections = LoadReplyHeaderSections();
      while (DosRead(messages, block, kBlock) == kBlock) {
        const int64_t at = DosTell(messages) - static_cast<int64_t>(kBlock);
        // Each reply's header is decoded here, once: every step of its import
        // reads the record.
        const QwkHeader header = DecodeQwkHeader(block);
        ReplyStep step = ImportOneReply(messages, header, at, sections);
        if (step == ReplyStep::kUnknownArea) {
          KeepRepliesNotImported(messages, first, at, ReplyArea(header));
        } else if (step == ReplyStep::kNotWritten) {
          LeaveRepliesNotWritten(messages, at);
        }
        if (step != ReplyStep::kNext) break;
      }
      CarryOutReaderChanges();
    }
  }
  ReplyTally.Finished = true;
  messages_file.reset();
  held.reset();
  // A second upload in this run must find the work directories empty.
  FinishUpload();
}
