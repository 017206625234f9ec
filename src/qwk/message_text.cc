/*
 * Feeds a message file to its readers through one reused buffer of at most 64 KiB per piece.
 * OpenMessageText loads the first piece, PlainRun and Next consume it and call Refill when it runs
 * out, and RewindMessageText starts again from memory if that piece is still there. Files are
 * opened through a directory handle kept in PacketWriter, where the current text lives too.
 */
#include "qwk/message_text.h"

#include <algorithm>

#include "base/activity_log.h"
#include "base/door_session.h"
#include "platform/dos_file.h"
#include "qwk/packet_state.h"

namespace {

// Most messages are a few kB; this holds nearly all of them whole, and a
// piece of a bigger one stays in the cache between its read and its copy.
constexpr std::size_t kTextBuffer = 64 * 1024;

void FailRead(const std::string& path) { Fatal(FormatScratch("! Can't read %s", path.c_str())); }

}  // namespace

DosDirectory* KeptMessageDirectory(std::string_view directory) {
  PacketWriterState& kept = PacketWriter;
  if (kept.MessageDirectory == nullptr || kept.MessageDirectoryPath != directory) {
    // Closing first also clears the path, so after a failed open the next call tries again. A
    // handle returned earlier is invalid from here on.
    CloseMessageDirectory();
    kept.MessageDirectory.reset(DosOpenDirectory(directory));
    if (kept.MessageDirectory == nullptr) return nullptr;
    kept.MessageDirectoryPath = directory;
  }
  return kept.MessageDirectory.get();
}

DosStream* OpenMessageFile(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos || slash + 1 == path.size()) return DosOpenRegular(path, "rb");
  DosDirectory* directory = KeptMessageDirectory(std::string_view(path.data(), slash));
  if (directory == nullptr) return DosOpenRegular(path, "rb");
  return DosOpenIn(directory, std::string_view(path).substr(slash + 1), "rb");
}

void CloseMessageDirectory() {
  PacketWriter.MessageDirectory.reset();
  PacketWriter.MessageDirectoryPath.clear();
}

bool MessageText::Refill() {
  if (drained || stream == nullptr) return false;
  // The bytes are about to be overwritten, so a rewind can no longer use them. The return above
  // leaves whole set, which lets a fully held text be rewound after reading to its end.
  whole = first_piece = false;
  // The buffer can be bigger (a text held whole in memory grew it); pieces stay small.
  const std::size_t want = std::min(bytes.size(), kTextBuffer);
  std::size_t n = DosRead(stream.get(), bytes.data(), want);
  if (n < want) {
    if (DosError(stream.get())) FailRead(path);
    drained = true;
  }
  pos = 0;
  len = n;
  ForgetStops();
  return n > 0;
}

void OpenMessageText(MessageText& text, const std::string& path) {
  CloseMessageText(text);
  text.path = path;
  text.stream.reset(OpenMessageFile(path));
  if (text.stream == nullptr) FailRead(path);
  if (text.bytes.size() < kTextBuffer) text.bytes.assign(kTextBuffer, 0);
  text.pos = text.len = 0;
  text.ForgetStops();
  text.at_end = text.drained = false;
  text.Refill();
  // A short first read means the whole file is held: 3000 bytes do, but exactly 65536 fill the
  // buffer and count as a first piece.
  text.whole = text.drained;
  text.first_piece = !text.whole;
  if (text.whole) CloseMessageText(text);
}

void RewindMessageText(MessageText& text) {
  if (text.whole || (text.first_piece && text.stream != nullptr)) {
    text.pos = 0;
    text.ForgetStops();
    text.at_end = false;
    return;
  }
  std::string path = text.path;
  OpenMessageText(text, path);
}

void CloseMessageText(MessageText& text, bool keep_first_piece) {
  if (keep_first_piece && text.first_piece) return;
  text.stream.reset();
  text.drained = true;
  text.first_piece = false;
}

// Needs size of at least 1 for the terminator. A longer line continues in the next call: with size
// 5, "abcdefg\n" gives "abcd", then "efg\n". Returns 0 at the end of the text.
std::size_t ReadTextLine(MessageText& text, char* line, std::size_t size) {
  std::size_t n = 0;
  while (n + 1 < size) {
    if (std::size_t run = text.PlainRun(size - 1 - n)) {
      std::memcpy(line + n, text.RunStart(), run);
      text.Skip(run);
      n += run;
      continue;
    }
    int c = text.Next();
    if (c < 0) break;
    line[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  line[n] = '\0';
  return n;
}

MessageText& CurrentMessageText() { return PacketWriter.CurrentText; }
