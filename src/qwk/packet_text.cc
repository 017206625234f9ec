#include "qwk/packet_text.h"

#include <algorithm>
#include <string>

#include "qwk/message_text.h"
#include "qwk/mime_body.h"
#include "session/door_session.h"

namespace {

// The rest of the text from where it stands, as Next gives it (LF line ends).
std::string TakeRest(MessageText& text) {
  std::string all;
  if (text.whole) all.reserve(text.len);
  for (int c; (c = text.Next()) >= 0;) all += static_cast<char>(c);
  return all;
}

// The text is from now on these bytes, held whole; the file is closed.
void HoldText(MessageText& text, const std::string& bytes) {
  CloseMessageText(text);
  // The read buffer is kept (and only ever grown), so the next message's open
  // finds it the size it wants.
  if (text.bytes.size() < bytes.size()) text.bytes.resize(bytes.size());
  std::copy(bytes.begin(), bytes.end(), text.bytes.begin());
  text.pos = 0;
  text.len = bytes.size();
  text.whole = true;
  text.at_end = false;
}

}  // namespace

void PrepareMessageText(MessageText& text) {
  if (Session.PacketCharset != 437) return;
  HoldText(text, MessageAsCp437(TakeRest(text)));
}

bool ConvertMessageFile(const std::string& path, std::string& dos_text) {
  if (Session.PacketCharset != 437) return false;
  static MessageText text;
  OpenMessageText(text, path);
  std::string converted = MessageAsCp437(TakeRest(text));
  CloseMessageText(text);
  dos_text.clear();
  dos_text.reserve(converted.size() + converted.size() / 32);
  for (char c : converted) {
    if (c == '\n') dos_text += '\r';
    dos_text += c;
  }
  return true;
}
