#include "base/door_session.h"

#include <cstdarg>
#include <cstdio>
#include <initializer_list>

#include "platform/dos_file.h"

DoorSession Session;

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
  // The record's own streams are freed with their close; DosCloseAll then
  // closes whatever else is open and leaves each stream to its owner.
  for (DosStream** held : {&Session.JoinSelectStream, &Session.NewJoinStream, &Session.ScanListStream,
                           &Session.PacketStream}) {
    if (*held != nullptr) DosClose(*held);
    *held = nullptr;
  }
  DosCloseAll();
}
