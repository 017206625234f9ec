#include "qwk/control_files.h"

#include <cstdio>

#include "base/activity_log.h"
#include "base/door_session.h"
#include "base/file_copy.h"
#include "base/version.h"
#include "platform/clock.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "platform/dos_heap.h"
#include "qwk/headers_file.h"
#include "qwk/packet_files.h"
#include "qwk/packet_state.h"
#include "qwk/qwk_message.h"
#include "records/producer_record.h"

namespace {

// The producer record's texts: only the first line is fixed, the rest is ours
// to word. Each fills its field exactly.
constexpr std::string_view kProducerLine = "Produced by Qmail Compatible Tessary\n";
constexpr std::string_view kNoticeLine = "Offline mail from a Waffle board system.\n";
constexpr std::string_view kRightsLine = "All rights reserved.";
static_assert(kProducerLine.size() == producer_record::kProducer.length);
static_assert(kNoticeLine.size() == producer_record::kNotice.length);
static_assert(kRightsLine.size() == producer_record::kRights.length);

void PutLine(const DosFile& file, std::string_view text, std::string_view path) {
  WriteOrFail(file.get(), text.data(), text.size(), path);
  WriteOrFail(file.get(), "\n", 1, path);
}

void WriteControlHead(const std::string& path) {
  DosRemove(path);
  DosFile file(DosOpen(path, "wt"));
  if (file == nullptr) return;  // a packet without CONTROL.DAT is still sent
  // Later users of the board id (the packet's name) see it upper-cased too.
  Session.BBSid = FoldAscii(Session.BBSid.view());
  char when[32];
  ClockFormat(when, sizeof when, "%m-%d-%Y,%H:%M:%S", ClockLocalTime());
  char areas[16];
  std::snprintf(areas, sizeof areas, "%li", LeadingNumber(Session.AreaCount.view()));
  // The numbers are CONTROL.DAT's line numbers, as readers count them.
  PutLine(file, Session.BBSname.view(), path);                        // 1: the board's name
  PutLine(file, Session.BBSlocation.view(), path);                    // 2: its location
  PutLine(file, Session.BBSphone.view(), path);                       // 3: its telephone number
  PutLine(file, Session.BBSsysop.view(), path);                       // 4: the sysop, ", Sysop" after the name
  PutLine(file, "00000," + std::string(Session.BBSid.view()), path);  // 5: "00000," and the board id
  PutLine(file, when, path);                                          // 6: when the packet was made
  PutLine(file, FoldAscii(Session.UserId.view()), path);              // 7: the caller's user id
  PutLine(file, "", path);                                            // 8: empty
  PutLine(file, "0", path);                                           // 9: "0"
  PutLine(file, "0", path);                                           // 10: "0"
  PutLine(file, areas, path);                                         // 11: the highest area number
  // 12 on: two lines an area (AddControlArea), then the bulletins' three
  // names (AddBulletins).
  CloseOrFail(file, path);
}

void WriteDoorId(const std::string& path) {
  DosRemove(path);
  DosFile file(DosOpen(path, "wt"));
  if (file == nullptr) return;
  char version[32];
  std::snprintf(version, sizeof version, "VERSION = %2.2f", kVersionNumber);
  PutLine(file, "DOOR = Tessary", path);          // 1: the door's name
  PutLine(file, version, path);                   // 2: its version
  PutLine(file, "SYSTEM = Waffle 1.64", path);    // 3: the board system
  PutLine(file, "CONTROLNAME = TESSARY ", path);  // 4: whom control messages go to (the blank is part of it)
  PutLine(file, "CONTROLTYPE = ADD", path);       // 5: a control message joins an area
  PutLine(file, "CONTROLTYPE = DROP", path);      // 6: or leaves one
  CloseOrFail(file, path);
}

// TOREADER.EXT is how a reader knows a QWKE packet, and so that the "To:",
// "From:" and "Subject:" lines at the head of a text stand for the header's
// fields. Its AREA lines (one an area, added as each area is scanned) tell
// the reader which areas the caller has joined, so that it offers to join
// and leave the others through TODOOR.EXT.
constexpr char kReaderExtName[] = "TOREADER.EXT";

void WriteQwkeMarker(const std::string& path) {
  DosRemove(path);
  DosFile file(DosOpen(path, "wt"));
  if (file != nullptr) CloseOrFail(file, path);
}

// An area's QWKE flags: 'a' when the caller takes all its messages (every
// joined area; the door has no personal-only selection), 'P' for email, which
// is private only, 'O' for a forum, which is public only. No area is marked
// as Usenet or Internet ('U', 'I'): readers take the text of such an area for
// Latin-1, and the packet's text is code page 437 or the stored bytes.
std::string ReaderAreaFlags(const ScanRecord& area) {
  if (area.Number == ScanRecord::kEmailArea) return "aP";
  return area.Tally >= 0 ? "aO" : "O";
}

void AddReaderArea() {
  std::string path = PacketPath(kReaderExtName);
  DosFile file(DosOpenOwn(Session.MsgDir.view(), kReaderExtName, "at"));
  if (file == nullptr) return;  // a reader without the lines takes every area as joined
  char line[48];
  std::snprintf(line, sizeof line, "AREA %u %s", static_cast<unsigned>(Session.Area.Number),
                ReaderAreaFlags(Session.Area).c_str());
  PutLine(file, line, path);
  CloseOrFail(file, path);
}

void WriteProducerRecord(DosStream* packet, const std::string& path) {
  uint8_t record[producer_record::kSize];
  EncodeProducerRecord({std::string(kProducerLine), std::string(kNoticeLine), std::string(kRightsLine)}, record);
  WriteOrFail(packet, record, sizeof record, path);
  if (DosFlush(packet) != 0) FailWriting(path);
}

void CopyBulletin(const PathText& source, const char* name) {
  if (source.empty()) return;
  std::string target = std::string(Session.MsgDir.view()) + "\\" + name;
  // A bulletin that cannot be copied is left out; the target is the door's
  // own work file, so nobody is asked about one in the way.
  CopyWorkFile(source.view(), target);
}

}  // namespace

std::string PacketPath(std::string_view name) {
  std::string path(Session.MsgDir.view());
  path += '/';
  path += name;
  return path;
}

std::string MessagesPath() { return PacketPath(kMessagesFile); }

DosStream* OpenOwnPacketFile(std::string_view name, std::string_view mode) {
  DosDirectoryHandle& work = PacketWriter.WorkDirectory;
  if (work == nullptr) work.reset(DosOpenDirectory(Session.MsgDir.view()));
  return work == nullptr ? nullptr : DosOpenOwnIn(work.get(), name, mode);
}

PacketWriterState PacketWriter;

uint8_t* QwkHeaderBuffer() {
  DosBlock<uint8_t[]>& header = PacketWriter.HeaderBuffer;
  if (header == nullptr) {
    header.reset(static_cast<uint8_t*>(DosAlloc(qwk_header::kSize)));
    if (header == nullptr) Fatal("! Error allocating memory. Insufficient?");
  }
  return header.get();
}

void FailWriting(std::string_view path) { Fatal(FormatScratch("Error writing %s", std::string(path).c_str())); }

void WriteOrFail(DosStream* stream, const void* bytes, std::size_t size, std::string_view path) {
  if (DosWrite(stream, bytes, size) != size) FailWriting(path);
}

void CloseOrFail(DosFile& stream, std::string_view path) {
  if (DosClose(stream.release()) != 0) FailWriting(path);
}

long LeadingNumber(std::string_view text) {
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || value > 100000000) break;
    value = value * 10 + (c - '0');
  }
  return value;
}

void StartPacket() {
  if (!PacketWriter.FirstCall) return;
  PacketWriter.FirstCall = false;
  QwkHeaderBuffer();
  WriteControlHead(PacketPath("CONTROL.DAT"));
  WriteDoorId(PacketPath("DOOR.ID"));
  DosRemove(PacketPath("HEADERS.DAT"));
  if (Session.LongHeaders != 0) WriteQwkeMarker(PacketPath(kReaderExtName));
  std::string messages = MessagesPath();
  DosRemove(messages);
  DosStream* packet = DosOpen(messages, "wb");
  if (packet == nullptr) Fatal("! Error opening " + HostPath(messages));
  DosSetBuffer(packet, kPacketBuffer);
  Session.PacketStream = packet;
  WriteProducerRecord(packet, messages);
  PacketWriter.PacketRecordNumber = 1;
}

void AddControlArea() {
  std::string path = PacketPath("CONTROL.DAT");
  DosFile& file = PacketWriter.ControlFile;
  // The door made the file in its own work directory, under this name.
  if (file == nullptr) file.reset(DosOpenOwn(Session.MsgDir.view(), "CONTROL.DAT", "at"));
  if (file == nullptr) Fatal("! Error opening " + HostPath(path));
  char number[16];
  std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(Session.Area.Number));
  // Of the n-th area scanned, counted from 0:
  PutLine(file, number, path);                                     // 12 + 2n: the area's number
  PutLine(file, Session.Area.QwkName.view().substr(0, 10), path);  // 13 + 2n: its QWK name, cut to 10
  // On disk at once: the file is whole after every area, and a failed write
  // is found at the area that made it.
  if (DosFlush(file.get()) != 0) FailWriting(path);
  if (Session.LongHeaders != 0) AddReaderArea();
}

void CloseControlFile() {
  if (PacketWriter.ControlFile != nullptr) CloseOrFail(PacketWriter.ControlFile, PacketPath("CONTROL.DAT"));
}

void AddBulletins() {
  // Every area ends here, so this is where what is still held in memory must
  // reach the disk, and where a failed write is still found in time.
  FlushIndexRecords();
  FlushHeadersFile();
  if (Session.PacketStream != nullptr && DosFlush(Session.PacketStream) != 0) FailWriting(MessagesPath());
  if (Session.Area.Number != LeadingNumber(Session.AreaCount.view())) return;
  CloseControlFile();
  CloseHeadersFile();
  std::string path = PacketPath("CONTROL.DAT");
  DosFile file(DosOpen(path, "at"));
  if (file == nullptr) return;
  // The last three lines, named whether or not the bulletin is there.
  PutLine(file, "WELCOME", path);  // last but two: the welcome bulletin
  PutLine(file, "NEWS", path);     // last but one: the news bulletin
  PutLine(file, "GOODBYE", path);  // last: the goodbye bulletin
  CloseOrFail(file, path);
  CopyBulletin(Session.QWKwelcome, "WELCOME");
  CopyBulletin(Session.QWKnews, "NEWS");
  CopyBulletin(Session.QWKbye, "GOODBYE");
  CopyBulletin(Session.QWKfiles, "NEWFILES.DAT");
}
