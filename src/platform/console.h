// The local console: screen (standard output), error output (standard error)
// and keyboard. Tests install a fake back end.
#pragma once

#include <string_view>

/// A local console back end.
class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  /// Bytes to the local screen.
  virtual void Write(std::string_view bytes) = 0;
  /// Text to the error output (the local console's standard error).
  virtual void WriteError(std::string_view text) = 0;
  /// True when a key is waiting; does not wait.
  virtual bool KeyWaiting() = 0;
  /// Waits for a key and returns it without echo; -1 when the keyboard has
  /// reached the end of its input and no key will ever come.
  virtual int ReadKey() = 0;
  /// Blanks the 80x25 screen (light grey on black) and homes the cursor.
  virtual void Clear() = 0;
  /// Moves the cursor (page 0).
  virtual void SetCursor(int row, int column) = 0;
};

/// Installs a back end; nullptr restores the system console.
void ConsoleInstall(ConsoleBackend* backend);

void ConsoleWrite(std::string_view bytes);
void ConsoleWriteError(std::string_view text);
bool ConsoleKeyWaiting();
int ConsoleReadKey();
void ConsoleClear();
void ConsoleSetCursor(int row, int column);

/// Puts the keyboard back as it was found (raw mode off); safe to call often.
void ConsoleRestore();
