#include "qwk/headers_file.h"

#include <charconv>
#include <string>
#include <vector>

#include "base/activity_log.h"
#include "base/article_headers.h"
#include "base/byte_fields.h"
#include "base/door_session.h"
#include "platform/dos_file.h"
#include "qwk/packet_files.h"
#include "qwk/packet_state.h"
#include "records/qwk_header.h"

namespace {

constexpr char kHeadersName[] = "HEADERS.DAT";

void AddLine(std::string& out, std::string_view key, std::string_view value) {
  if (value.empty()) return;
  out += key;
  out += ' ';
  out += value;
  out += '\n';
}

// The headers already written of the parts that answer a message packed only
// now get its number. Every earlier message is wholly in the stream by now.
void PatchReferences(const std::vector<float>& header_records, std::string_view number) {
  DosStream* packet = Session.PacketStream;
  const std::string path = MessagesPath();
  uint8_t field[qwk_header::kSize];
  PutField(field, qwk_header::kReferenceNumber, number);
  for (float record : header_records) {
    const int64_t at = (static_cast<int64_t>(record) - 1) * static_cast<int64_t>(qwk_header::kSize) +
                       static_cast<int64_t>(qwk_header::kReferenceNumber.offset);
    if (packet == nullptr || DosSeek(packet, at, kDosSeekSet) != 0) FailWriting(path);
    WriteOrFail(packet, field + qwk_header::kReferenceNumber.offset, qwk_header::kReferenceNumber.length, path);
  }
  if (DosSeek(packet, 0, kDosSeekEnd) != 0) FailWriting(path);
}

}  // namespace

void NoteMessageThread(uint8_t* header, std::string_view text) {
  PacketThreads& threads = PacketWriter.Threads;
  if (threads.Area != Session.Area.Number) {
    threads.Area = Session.Area.Number;
    threads.Packed.clear();
    threads.Awaiting.clear();
  }
  ReadArticleHeaders(text, threads.Current);
  threads.Parent = ParentMessageId(threads.Current);
  threads.ParentAwaited = false;
  if (!threads.Parent.empty()) {
    auto parent = threads.Packed.find(threads.Parent);
    if (parent != threads.Packed.end()) {
      PutField(header, qwk_header::kReferenceNumber, parent->second);
    } else {
      threads.ParentAwaited = true;
    }
  }
  const std::string& id = threads.Current.message_id;
  // An ID seen twice in an area keeps its first message.
  if (id.empty() || !threads.Packed.emplace(id, std::string(Session.MessageName.view())).second) return;
  auto waiting = threads.Awaiting.find(id);
  if (waiting == threads.Awaiting.end()) return;
  PatchReferences(waiting->second, Session.MessageName.view());
  threads.Awaiting.erase(waiting);
}

void NotePartHeader(float header_record) {
  PacketThreads& threads = PacketWriter.Threads;
  if (threads.ParentAwaited) threads.Awaiting[threads.Parent].push_back(header_record);
  if (Session.HeadersFile == 0) return;
  const ArticleHeaders& h = threads.Current;
  char section[32] = "[";
  char* end = std::to_chars(section + 1, section + sizeof section - 2,
                            static_cast<unsigned long long>(header_record - 1) * qwk_header::kSize, 16).ptr;
  *end++ = ']';
  *end++ = '\n';
  std::string& out = threads.HeldSections;
  out.append(section, static_cast<std::size_t>(end - section));
  AddLine(out, "Message-ID:", h.message_id);
  AddLine(out, "In-Reply-To:", threads.Parent);
  AddLine(out, "References:", h.references);
  AddLine(out, "Subject:", h.subject);
  AddLine(out, "Sender:", h.sender);
  AddLine(out, "From:", h.from);
  // The text records hold code page 437 (or the stored bytes) with E3h line
  // ends, never UTF-8 with line feeds.
  out += "Utf8 = false\n\n";
}

void FlushHeadersFile() {
  std::string& held = PacketWriter.Threads.HeldSections;
  if (held.empty()) return;
  std::string path = PacketPath(kHeadersName);
  // Open from the first area's sections to the end of the scan, as CONTROL.DAT
  // is, and on disk after every area: a failed write is found at the area
  // that made it.
  DosFile& file = PacketWriter.HeadersFile;
  if (file == nullptr) file.reset(OpenOwnPacketFile(kHeadersName, "at"));
  if (file == nullptr) Fatal(FormatScratch("! Error opening %s", path.c_str()));
  WriteOrFail(file.get(), held.data(), held.size(), path);
  if (DosFlush(file.get()) != 0) FailWriting(path);
  held.clear();
}

void CloseHeadersFile() {
  if (PacketWriter.HeadersFile != nullptr) CloseOrFail(PacketWriter.HeadersFile, PacketPath(kHeadersName));
}
