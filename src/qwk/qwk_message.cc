#include "qwk/qwk_message.h"

float PacketRecordNumber = 0;

// Not built yet.
void WriteQwkMessage() {}
std::string BuildMessageHeader() { return {}; }
void WriteMessageBody(const std::string&) {}
void ConvertMessageDate(std::string_view, std::string& date, std::string& time) {
  date.clear();
  time.clear();
}
