#include "qwk/message_text.h"

#include <algorithm>

#include "base/activity_log.h"
#include "base/door_session.h"
#include "platform/dos_file.h"
#include "qwk/packet_state.h"
#include "source/message_source.h"

namespace {

// Most messages are a few kB; this holds nearly all of them whole, and a
// piece of a bigger one stays in the cache between its read and its copy.
constexpr std::size_t kTextBuffer = 64 * 1024;

void FailRead(const std::string& path) { Fatal(FormatScratch("! Can't read %s", path.c_str())); }

}  // namespace

void OpenAreaMessage(std::string_view name, MessageStream& stream, std::string& place) {
  MessageSource& source = SourceOf(Session.Area);
  source.Place(Session.Area, name, place);
  if (!source.Open(Session.Area, name, stream)) FailRead(place);
}

bool MessageText::Refill() {
  if (drained || !stream.IsOpen()) return false;
  whole = first_piece = false;
  // The buffer can be bigger (a text held whole in memory grew it); pieces stay small.
  const std::size_t want = std::min(bytes.size(), kTextBuffer);
  std::size_t n = stream.Read(bytes.data(), want);
  if (n < want) {
    if (stream.Failed()) FailRead(path);
    drained = true;
  }
  pos = 0;
  len = n;
  ForgetStops();
  return n > 0;
}

namespace {

// Reads the first piece of the message just opened.
void StartMessageText(MessageText& text) {
  if (text.bytes.size() < kTextBuffer) text.bytes.assign(kTextBuffer, 0);
  text.pos = text.len = 0;
  text.ForgetStops();
  text.at_end = text.drained = false;
  text.Refill();
  text.whole = text.drained;
  text.first_piece = !text.whole;
  if (text.whole) CloseMessageText(text);
}

}  // namespace

void OpenMessageText(MessageText& text, std::string_view name) {
  CloseMessageText(text);
  text.name = name;
  text.outside_areas = false;
  OpenAreaMessage(name, text.stream, text.path);
  StartMessageText(text);
}

void OpenFileText(MessageText& text, const std::string& path) {
  CloseMessageText(text);
  text.name.clear();
  text.outside_areas = true;
  text.path = path;
  text.stream.HoldFile(DosOpenRegular(path, "rb"));
  if (!text.stream.IsOpen()) FailRead(path);
  StartMessageText(text);
}

void RewindMessageText(MessageText& text) {
  if (text.whole || (text.first_piece && text.stream.IsOpen())) {
    text.pos = 0;
    text.ForgetStops();
    text.at_end = false;
    return;
  }
  if (text.outside_areas) {
    std::string path = text.path;
    OpenFileText(text, path);
    return;
  }
  std::string name = text.name;
  OpenMessageText(text, name);
}

void CloseMessageText(MessageText& text, bool keep_first_piece) {
  if (keep_first_piece && text.first_piece) return;
  text.stream.Close();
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
