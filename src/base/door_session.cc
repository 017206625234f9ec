#include "base/door_session.h"

#include <cstdarg>
#include <cstdio>

#include "platform/dos_file.h"

DoorSession Session;

void ResetSession() { Session = DoorSession(); }

const char* FormatScratch(const char* format, ...) {
  char buffer[FixedText<256>::kCapacity];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  Session.Scratch.Set(buffer);
  return Session.Scratch.c_str();
}

void CloseAllStreams() {
  DosCloseAll();
  Session.JoinSelectStream = nullptr;
  Session.NewJoinStream = nullptr;
  Session.ScanListStream = nullptr;
  Session.PacketStream = nullptr;
}
