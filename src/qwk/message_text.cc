#include "qwk/message_text.h"

#include "platform/dos_file.h"
#include "session/activity_log.h"
#include "session/door_session.h"

namespace {

// Most messages are a few kB; this holds nearly all of them whole.
constexpr std::size_t kTextBuffer = 64 * 1024;

void FailRead(const std::string& path) { Fatal(FormatScratch("! Can't read %s", path.c_str())); }

}  // namespace

bool MessageText::Refill() {
  if (drained || stream == nullptr) return false;
  whole = false;
  std::size_t n = DosRead(stream, bytes.data(), bytes.size());
  if (n < bytes.size()) {
    if (DosError(stream)) FailRead(path);
    drained = true;
  }
  pos = 0;
  len = n;
  return n > 0;
}

void OpenMessageText(MessageText& text, const std::string& path) {
  CloseMessageText(text);
  text.path = path;
  text.stream = DosOpenRegular(path, "rb");
  if (text.stream == nullptr) FailRead(path);
  if (text.bytes.size() != kTextBuffer) text.bytes.assign(kTextBuffer, 0);
  text.pos = text.len = 0;
  text.at_end = text.drained = false;
  text.Refill();
  text.whole = text.drained;
  if (text.whole) CloseMessageText(text);
}

void RewindMessageText(MessageText& text) {
  if (text.whole) {
    text.pos = 0;
    text.at_end = false;
    return;
  }
  std::string path = text.path;
  OpenMessageText(text, path);
}

void CloseMessageText(MessageText& text) {
  if (text.stream != nullptr) DosClose(text.stream);
  text.stream = nullptr;
  text.drained = true;
}

std::size_t ReadTextLine(MessageText& text, char* line, std::size_t size) {
  std::size_t n = 0;
  while (n + 1 < size) {
    int c = text.Next();
    if (c < 0) break;
    line[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  line[n] = '\0';
  return n;
}

MessageText& CurrentMessageText() {
  static MessageText text;
  return text;
}
