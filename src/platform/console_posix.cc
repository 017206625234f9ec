#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "platform/console.h"
#include "platform/idle_sources.h"
#include "platform/termination.h"

namespace {

// The keyboard's mode as the door found it; put back on every way out,
// signals included (hence plain globals an async handler may read).
termios saved_mode;
volatile sig_atomic_t raw_active = 0;

void RestoreMode() {
  if (raw_active) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
    raw_active = 0;
  }
}

void RestoreAndDie(int signal_number) {
  RestoreMode();
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void InstallRestoreHandlers() {
  static bool done = false;
  if (done) return;
  done = true;
  std::atexit(RestoreMode);
  // SIGTERM is not among them: the door ends in order on it (termination.h),
  // and its normal way out puts the keyboard back.
  for (int s : {SIGINT, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    struct sigaction action{};
    action.sa_handler = RestoreAndDie;
    sigemptyset(&action.sa_mask);
    sigaction(s, &action, nullptr);
  }
}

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
  void Write(std::string_view bytes) override {
    if (!detached_) WriteAll(STDOUT_FILENO, bytes);
  }
  void WriteError(std::string_view text) override {
    if (!detached_) WriteAll(STDERR_FILENO, text);
  }

  bool KeyWaiting() override {
    if (pending_ >= 0) return true;
    if (closed_ || detached_) return false;
    // Keys from a pipe or file are a script, not typing: they go only to a
    // read that waits for a key, so the abort check of the output in between
    // cannot swallow them as type-ahead.
    if (!Terminal()) return false;
    EnterRaw();
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || p.revents == 0) return false;
    // Read ahead one byte so that the end of a pipe shows as no key rather than
    // as a key that is always waiting.
    pending_ = ReadByte();
    return pending_ >= 0;
  }

  int ReadKey() override {
    if (pending_ >= 0) {
      int key = pending_;
      pending_ = -1;
      return key;
    }
    if (closed_ || detached_) return -1;
    EnterRaw();
    return ReadByte();
  }

  // Light grey on black, then blank and home, as the text screen is cleared.
  void Clear() override { Write("\x1b[0;37;40m\x1b[2J\x1b[H"); }
  void SetCursor(int row, int column) override {
    char buf[32];
    int n = std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, column + 1);
    Write(std::string_view(buf, static_cast<size_t>(n)));
  }

  int WaitDescriptor() { return closed_ || detached_ || pending_ >= 0 || !Terminal() ? -1 : STDIN_FILENO; }
  void Detach() {
    detached_ = true;
    pending_ = -1;
  }
  void ForgetRaw() { tried_raw_ = false; }

 private:
  int ReadByte() {
    unsigned char c;
    for (;;) {
      ssize_t n = read(STDIN_FILENO, &c, 1);
      if (n == 1) return c;
      if (n < 0 && errno == EINTR) {
        // The host ending the door: no key, but the keyboard is not closed.
        if (TerminationRequested()) return -1;
        continue;
      }
      closed_ = true;
      return -1;
    }
  }

  bool Terminal() {
    if (terminal_ < 0) terminal_ = isatty(STDIN_FILENO) ? 1 : 0;
    return terminal_ == 1;
  }

  // Keys one at a time, unechoed, with Ctrl-C and Ctrl-K reaching the door as
  // keys. Output processing is left alone: the local screen still turns a
  // newline into a new line.
  void EnterRaw() {
    if (raw_active || tried_raw_) return;
    tried_raw_ = true;
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_mode) != 0) return;
    InstallRestoreHandlers();
    termios mode = saved_mode;
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    mode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    raw_active = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0) raw_active = 0;
  }

  int pending_ = -1;
  bool closed_ = false;
  bool detached_ = false;
  bool tried_raw_ = false;
  int terminal_ = -1;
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
void ConsoleRestore() {
  RestoreMode();
  system_console.ForgetRaw();
}

int ConsoleWaitDescriptor() { return current == &system_console ? system_console.WaitDescriptor() : -1; }
void ConsoleDetachForLine() { system_console.Detach(); }
