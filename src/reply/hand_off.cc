#include "reply/hand_off.h"

// Not built yet.
DosStream* CreateHandOffFile() { return nullptr; }
void WriteHandOffHeader(DosStream*, ReplyTarget, std::string_view, const char*, const char*) {}
std::string ExpandFromTemplate() { return {}; }
std::string ReadToAddress(const uint8_t*, int, bool, bool& skip) {
  skip = true;
  return {};
}
uint8_t TranslateIbmChar(uint8_t byte) { return byte & 0x7F; }
void HandOffReply(ReplyTarget, std::string_view) {}
void SkipReply() {}
