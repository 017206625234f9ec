#include "qwk/plain_download.h"

#include <cstdio>
#include <optional>
#include <string>

#include "base/activity_log.h"
#include "base/door_session.h"
#include "platform/dos_file.h"
#include "platform/dos_heap.h"
#include "qwk/message_text.h"
#include "qwk/packet_files.h"
#include "qwk/packet_text.h"
#include "qwk/qwk_message.h"

namespace {

constexpr std::size_t kTransferBuffer = 65535;

std::string DownloadName() { return std::string(Session.BBSid.view()) + ".TXT"; }

std::string DownloadPath() { return std::string(Session.MsgDir.view()) + "/" + DownloadName(); }

// The download file stays open from its first message to the door's close-all
// step: one open per message would cost as much as reading the message itself.
// The packet stream is its one holder, and the close-all step closes it and
// forgets it, so a later message opens the file again.
DosStream* OpenDownload(const std::string& path) {
  if (Session.PacketStream != nullptr) return Session.PacketStream;
  Session.PacketStream = DosOpen(path, "ab");
  if (Session.PacketStream == nullptr) Fatal(FormatScratch("! Can't read %s", path.c_str()));
  return Session.PacketStream;
}

// A failed write must end the run before the scan ends, or the download would
// be sent short and the pointers moved past what it holds: the last area's
// calls push what is buffered to the disk and look at the result.
void FlushAtLastArea() {
  if (Session.Area.Number != LeadingNumber(Session.AreaCount.view())) return;
  if (Session.PacketStream != nullptr && DosFlush(Session.PacketStream) != 0) {
    FailWriting(DownloadPath());
  }
}

struct TransferBuffer {
  uint8_t* bytes = nullptr;
  std::size_t size = 0;
  TransferBuffer() {
    size = kTransferBuffer;
    bytes = static_cast<uint8_t*>(DosAlloc(size));
    if (bytes == nullptr) {
      size = DosHeapAvailable();
      if (size > kTransferBuffer) size = kTransferBuffer;
      bytes = size > 0 ? static_cast<uint8_t*>(DosAlloc(size)) : nullptr;
    }
    if (bytes == nullptr) Fatal("! Insufficient Memory");
  }
  ~TransferBuffer() { DosFree(bytes); }
  TransferBuffer(const TransferBuffer&) = delete;
  TransferBuffer& operator=(const TransferBuffer&) = delete;
};

std::size_t ReadPiece(MessageStream& in, TransferBuffer& buffer, const std::string& path) {
  std::size_t n = in.Read(buffer.bytes, buffer.size);
  if (n < buffer.size && in.Failed()) Fatal(FormatScratch("! Can't read %s", path.c_str()));
  return n;
}

// What stands before each message: the rnews count of its bytes, or the text
// download's separator and its area and name.
void WriteMessageHead(PlainForm form, DosStream* out, const std::string& out_path, unsigned long long count) {
  if (form == PlainForm::kRnews) {
    char line[40];
    int n = std::snprintf(line, sizeof line, "#! rnews %llu\n", count);
    WriteOrFail(out, line, static_cast<std::size_t>(n), out_path);
  } else {
    std::string head = "\n\n" + std::string(75, '-') + "\nNewsgroup : " + std::string(Session.Area.Name.view()) +
                       "\nMessage  : " + std::string(Session.MessageName.view()) + "\n\n";
    WriteOrFail(out, head.data(), head.size(), out_path);
  }
}

// A spool that keeps articles as they travel (INN's wire format: CR LF line
// ends, dot-stuffed lines, a final "." line) is read as the articles' text, as
// the packet writer reads it, so that a batch or text download holds the
// article and not its transport. The first line's CR LF is the sign; a file
// that does not end in the final "." is left as it is stored.
bool TakeWireFormatArticle(MessageStream& in, TransferBuffer& buffer, std::size_t held, const std::string& path,
                           std::string& plain) {
  std::string_view first(reinterpret_cast<const char*>(buffer.bytes), held);
  std::size_t lf = first.find('\n');
  if (lf == std::string_view::npos || lf == 0 || first[lf - 1] != '\r') return false;
  std::string stored(first);
  if (held == buffer.size) {
    for (std::size_t n; (n = ReadPiece(in, buffer, path)) > 0;) stored.append(reinterpret_cast<const char*>(buffer.bytes), n);
  }
  plain.clear();
  plain.reserve(stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == '\r' && i + 1 < stored.size() && stored[i + 1] == '\n') continue;
    plain += stored[i];
  }
  if (UndoWireFormat(plain)) return true;
  plain.swap(stored);
  return true;
}

class PlainWriter final : public DownloadWriter {
 public:
  explicit PlainWriter(PlainForm form) : form_(form) {}
  void WriteMessage() override { AppendPlainMessage(form_); }
  std::string FileName() const override { return DownloadName(); }

 private:
  PlainForm form_;
};

}  // namespace

void AppendPlainMessage(PlainForm form) {
  if (Session.Area.Tally < 1) {
    FlushAtLastArea();
    return;
  }
  TransferBuffer buffer;
  const std::string out_path = DownloadPath();
  std::string converted;
  if (ConvertMessageFile(Session.MessageName.view(), converted)) {
    DosStream* out = OpenDownload(out_path);
    WriteMessageHead(form, out, out_path, converted.size());
    WriteOrFail(out, converted.data(), converted.size(), out_path);
    FlushAtLastArea();
    return;
  }
  MessageStream in;
  std::string path;
  OpenAreaMessage(Session.MessageName.view(), in, path);
  DosStream* out = OpenDownload(out_path);

  std::size_t held = ReadPiece(in, buffer, path);
  std::string article;
  if (TakeWireFormatArticle(in, buffer, held, path, article)) {
    in.Close();
    WriteMessageHead(form, out, out_path, article.size());
    WriteOrFail(out, article.data(), article.size(), out_path);
    FlushAtLastArea();
    return;
  }
  const bool whole = held < buffer.size;
  // The count is the file's true size: an article counted short or long
  // would shift every article after it in the batch.
  unsigned long long count = held;
  if (form == PlainForm::kRnews && !whole) {
    if (std::optional<uint64_t> size = in.KnownSize()) {
      count = *size;
    } else {
      for (std::size_t n; (n = ReadPiece(in, buffer, path)) > 0;) count += n;
      if (!in.Rewind()) Fatal(FormatScratch("! Can't read %s", path.c_str()));
      held = ReadPiece(in, buffer, path);
    }
  }
  WriteMessageHead(form, out, out_path, count);
  while (held > 0) {
    WriteOrFail(out, buffer.bytes, held, out_path);
    // A short piece was the end of the file: no read to hear it again.
    held = held < buffer.size ? 0 : ReadPiece(in, buffer, path);
  }
  in.Close();
  FlushAtLastArea();
}

DownloadWriter& TextDownloadWriter() {
  static PlainWriter writer(PlainForm::kText);
  return writer;
}

DownloadWriter& RnewsDownloadWriter() {
  static PlainWriter writer(PlainForm::kRnews);
  return writer;
}
