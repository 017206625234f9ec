#include "link/caller_io.h"

#include "platform/console.h"

// Not built yet: the local screen and keyboard only, without checks.
int PutChar(int c) {
  char ch = static_cast<char>(c);
  ConsoleWrite(std::string_view(&ch, 1));
  return c;
}
int PutText(std::string_view text) {
  ConsoleWrite(text);
  return 0;
}
uint16_t GetKey() {
  int key = ConsoleReadKey();
  return key < 0 ? 'Q' : static_cast<uint16_t>(key);
}
uint16_t PollKey() { return 0; }
void ShowSpinner() {}
void ClearLocalScreen() { ConsoleClear(); }
void SetLocalCursor(int row, int column) { ConsoleSetCursor(row, column); }
void ResetCallerIo() {}
