#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

class SystemConsole : public ConsoleBackend {
 public:
  void Write(std::string_view bytes) override { WriteAll(STDOUT_FILENO, bytes); }
  void WriteError(std::string_view text) override { WriteAll(STDERR_FILENO, text); }
  bool KeyWaiting() override { return false; }
  int ReadKey() override {
    unsigned char c;
    for (;;) {
      ssize_t n = read(STDIN_FILENO, &c, 1);
      if (n == 1) return c;
      if (n < 0 && errno == EINTR) continue;
      return -1;
    }
  }
  void Clear() override { WriteAll(STDOUT_FILENO, "\x1b[0m\x1b[2J\x1b[H"); }
  void SetCursor(int row, int column) override {
    char buf[32];
    int n = 0;
    buf[n++] = '\x1b';
    buf[n++] = '[';
    n += snprintf(buf + n, sizeof buf - n, "%d;%dH", row + 1, column + 1);
    WriteAll(STDOUT_FILENO, std::string_view(buf, n));
  }
};

SystemConsole system_console;
ConsoleBackend* current = &system_console;

}  // namespace

void ConsoleInstall(ConsoleBackend* backend) { current = backend ? backend : &system_console; }
void ConsoleWrite(std::string_view bytes) { current->Write(bytes); }
void ConsoleWriteError(std::string_view text) { current->WriteError(text); }
bool ConsoleKeyWaiting() { return current->KeyWaiting(); }
int ConsoleReadKey() { return current->ReadKey(); }
void ConsoleClear() { current->Clear(); }
void ConsoleSetCursor(int row, int column) { current->SetCursor(row, column); }
void ConsoleRestore() {}
