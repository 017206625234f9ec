#include "reply/qwk_reply.h"

#include <cstring>
#include <memory>
#include <string>

#include "link/caller_io.h"
#include "platform/dos_file.h"
#include "platform/dos_heap.h"
#include "qwk/qwk_message.h"
#include "reply/hand_off.h"
#include "session/activity_log.h"
#include "session/ascii_case.h"
#include "session/byte_fields.h"
#include "session/configuration.h"
#include "session/door_session.h"
#include "transfer/reply_receive.h"
#include "waffle/scan_record.h"

namespace {

constexpr std::size_t kBlock = 128;
// A header field has at most 7 digits; more cannot name an area or a length.
constexpr long kNumberLimit = 9999999;


std::string_view TrimTrailing(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  return text;
}

// Rewinds the scan list and reads records until one has the number; the match
// is left in Session.Area.
bool FindArea(long number) {
  DosStream* list = Session.ScanListStream;
  if (list == nullptr || number < 0) return false;
  DosSeek(list, 0, kDosSeekSet);
  uint8_t record[scan_record::kSize];
  while (DosRead(list, record, sizeof record) == sizeof record) {
    if (GetU16Le(record, scan_record::kNumber) == number) {
      DecodeScanRecord(record, Session.Area);
      return true;
    }
  }
  return false;
}

std::string FirstWord(std::string_view field) {
  std::size_t end = field.find_first_of(std::string_view(" \0", 2));
  return std::string(field.substr(0, end));
}

// Copies the reply's text blocks; a BlockCount beyond the end of the file ends
// the text where the file ends, so a forged count writes nothing extra.
void CopyReplyText(DosStream* messages, DosStream* hand_off, long blocks) {
  uint8_t text[kBlock];
  for (long n = 1; n < blocks; ++n) {
    std::memset(text, ' ', sizeof text);
    std::size_t got = DosRead(messages, text, sizeof text);
    if (got == 0) return;
    for (uint8_t& b : text) b = TranslateIbmChar(b == 0xE3 ? '\n' : b);
    DosWrite(hand_off, text, sizeof text);
    if (got < sizeof text) return;
  }
}

void ReportForeignPacket(const uint8_t* block) {
  std::string named = HeaderLineText(TrimTrailing(GetZText(block, 0, kBlock)));
  WriteLog(FormatScratch("! Reply packet is for board \"%.40s\", not %s; nothing imported", named.c_str(),
                         Session.BBSid.c_str()));
  PutText(FormatScratch("This reply packet was written for another board (%.40s), not %s.\n",
                        named.c_str(), Session.BBSid.c_str()));
  PutText("No replies were imported.\n");
}

// One reply whose header is in the buffer. False when its area is unknown and
// the import has to stop.
bool ImportOneReply(DosStream* messages, const uint8_t* header) {
  using namespace qwk_header;
  long area = ReadHeaderNumber(header + kMessageNumber, 7);
  if (!FindArea(area)) {
    WriteLog("Couldn't match msg area! REP packet bad.");
    PutText("Couldn't match msg area! REP packet bad.");
    return false;
  }
  bool mail = Session.Area.Number == 0;
  ReplyTarget target = mail ? ReplyTarget::kMail : ReplyTarget::kNews;
  bool skip = mail && header[kStatus] != '*' && header[kStatus] != '+';
  std::string subject(GetZText(header, kSubject, 25));
  // The subject is the reader's code page, as the text is.
  for (char& c : subject) c = static_cast<char>(TranslateIbmChar(static_cast<uint8_t>(c)));
  DosStream* hand_off = CreateHandOffFile();

  std::string address;
  if (mail) {
    int64_t at = DosTell(messages);
    uint8_t first[kBlock];
    std::memset(first, ' ', sizeof first);
    std::size_t got = DosRead(messages, first, sizeof first);
    DosSeek(messages, at, kDosSeekSet);
    bool no_address = false;
    address = ReadToAddress(first, static_cast<int>(got), false, no_address);
    if (no_address) skip = true;
  }
  WriteHandOffHeader(hand_off, target, address, mail ? nullptr : Session.Area.Name.c_str(), subject.c_str());
  PutText(FormatScratch("Newsgroup: %-30.30s    Subject: %-25.25s\n", HeaderLineText(Session.Area.Name.view()).c_str(),
                        HeaderLineText(subject).c_str()));

  std::string to = FirstWord(std::string_view(reinterpret_cast<const char*>(header + kTo), 25));
  if (EqualFolded(to, "TESSARY") || EqualFolded(to, "QMAIL")) {
    skip = true;
    PutText("Sorry, feature not yet implemented.\n");
  }

  CopyReplyText(messages, hand_off, ReadHeaderNumber(header + kBlockCount, 6));
  DosPuts(hand_off, "\n");
  DosClose(hand_off);

  if (skip) {
    SkipReply();
  } else if (HandOffReply(target, address)) {
    PutText("Message Imported.\n");
  }
  return true;
}

}  // namespace

long ReadHeaderNumber(const uint8_t* field, std::size_t length) {
  std::size_t i = 0;
  while (i < length && field[i] == ' ') ++i;
  long value = -1;
  for (; i < length && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = (value < 0 ? 0 : value) * 10 + (field[i] - '0');
    if (value > kNumberLimit) return kNumberLimit + 1;
  }
  return value;
}

bool PacketIsForThisBoard(const uint8_t* block) {
  return EqualFolded(TrimTrailing(GetZText(block, 0, kBlock)), TrimTrailing(Session.BBSid.view()));
}

void ClearWorkDirs() {
  RemoveWorkDir(Session.CompDir.view());
  RemoveWorkDir(Session.MsgDir.view());
  PrepareWorkDir(Session.CompDir.view());
  PrepareWorkDir(Session.MsgDir.view());
}

void ImportReplyMessages() {
  PutChar(13);
  PutText("Importing replies...                                  \n");
  std::string path = std::string(Session.MsgDir.view()) + "/" + std::string(Session.BBSid.view()) + ".MSG";
  DosStream* messages = DosOpen(path, "rb");
  if (messages == nullptr) Fatal(FormatScratch("! Can't read %s", path.c_str()));
  // Held so that a Fatal part-way through a reply (the end of the program
  // unwinds through here) gives the buffer back as well.
  std::unique_ptr<uint8_t, decltype(&DosFree)> held(static_cast<uint8_t*>(DosAlloc(kBlock)), &DosFree);
  uint8_t* header = held.get();
  if (header == nullptr) Fatal("! Error allocating memory. Insufficient?");

  bool stopped = false;
  if (DosRead(messages, header, kBlock) == kBlock) {
    if (!PacketIsForThisBoard(header)) {
      ReportForeignPacket(header);
    } else {
      while (DosRead(messages, header, kBlock) == kBlock) {
        if (!ImportOneReply(messages, header)) {
          stopped = true;
          break;
        }
      }
    }
  }
  DosClose(messages);
  held.reset();
  // A bad packet is left as it is, for the sysop to look at.
  if (!stopped) ClearWorkDirs();
}

void ImportQwkReplies() {
  if (UnpackReplies() == 1) return;
  ImportReplyMessages();
}
