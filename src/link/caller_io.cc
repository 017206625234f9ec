#include "link/caller_io.h"

#include "link/fossil_port.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/idle.h"
#include "session/activity_log.h"
#include "session/door_exit.h"
#include "session/door_flow.h"
#include "session/leaving.h"

namespace {

constexpr uint16_t kNoRemoteKey = 0xFFFF;
constexpr int kCtrlC = 3, kCtrlK = 11;
constexpr int kIdleLimitSeconds = 300;
// A key wait sleeps in the kernel between its checks; a key or a byte of the
// line ends the sleep early. Each sleep ends when the clock's second turns, so
// the idle limit, counted in whole seconds, is seen at the first reading past it.
int MillisecondsToNextSecond() { return 1000 - ClockMilliseconds() % 1000; }

int spinner_state = 1;
// Set when an exit has begun: its own texts go out without the checks that
// would start the same exit again.
bool exit_begun = false;

bool Remote() { return FossilPort != -1; }

[[noreturn]] void LeaveDoor(const char* message, const char* log_line, int exit_code) {
  exit_begun = true;
  PutText(message);
  WriteLog(log_line);
  ReturnToWaffle();
  EndProgram(exit_code);
}

[[noreturn]] void TimeLimitExit() { LeaveDoor("Time limit exceeded.", "Time limit exceeded", 1); }

[[noreturn]] void LostCarrier() { Fatal("! Lost carrier"); }

// A scripted local session that runs out of keys ends as an orderly quit, but
// with exit code 1 and a log line, so the board can tell it from a chosen Q.
[[noreturn]] void LocalKeyboardClosed() {
  LeaveDoor("", "! Local keyboard closed", 1);
}

int32_t WholeSeconds() { return ClockMilliseconds() / 1000; }

// Bytes to the line (after the carrier check) and to the local screen. The
// carrier going in the middle ends the run there, after what the line took.
void Send(std::string_view bytes) {
  if (Remote()) {
    if (!CarrierPresent()) LostCarrier();
    uint16_t sent =
        PortTransmitBlock(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint16_t>(bytes.size()));
    if (sent < bytes.size()) {
      ConsoleWrite(bytes.substr(0, sent));
      LostCarrier();
    }
  }
  ConsoleWrite(bytes);
}

// The bytes of one text as the line and the screen get them, gathered so that
// each block costs one write to each rather than one per character.
class TextBlocks {
 public:
  void Add(char c) {
    if (held_ == sizeof bytes_) Flush();
    bytes_[held_++] = c;
  }
  void Flush() {
    if (held_ == 0) return;
    std::string_view block(bytes_, held_);
    held_ = 0;
    Send(block);
  }

 private:
  char bytes_[1024];
  std::size_t held_ = 0;
};

}  // namespace

int PutChar(int c) {
  char ch = static_cast<char>(c);
  Send(std::string_view(&ch, 1));
  return c;
}

int PutText(std::string_view text) {
  if (!exit_begun) {
    uint16_t key = PollKey();
    if (key == kCtrlK || key == kCtrlC) {
      LeaveDoor("\n\nAborting Tessary and returning to Waffle.", "User aborted from Tessary.", 0);
    }
    if (MinutesRemaining() <= 0) TimeLimitExit();
  }
  TextBlocks out;
  const bool remote = Remote();
  for (char c : text) {
    if (c == '\f') {
      // The screen is cleared after what came before and before the form feed.
      out.Flush();
      ClearLocalScreen();
      out.Add(c);
    } else if (c == '\r' && remote) {
      out.Add('\n');
      out.Add('\r');
    } else if (c == '\n' && remote) {
      out.Add('\r');
      out.Add('\n');
    } else if (c == '\b') {
      out.Add('\b');
      out.Add(' ');
      out.Add('\b');
    } else {
      out.Add(c);
    }
  }
  out.Flush();
  return 0;
}

uint16_t GetKey() {
  int32_t start = WholeSeconds();
  if (!Remote()) {
    int key = ConsoleReadKey();
    if (key < 0) LocalKeyboardClosed();
    return static_cast<uint16_t>(key);
  }
  for (;;) {
    if (ConsoleKeyWaiting()) return static_cast<uint16_t>(ConsoleReadKey());
    if (MinutesRemaining() <= 0) TimeLimitExit();
    if (static_cast<double>(WholeSeconds() - start) > kIdleLimitSeconds) {
      LeaveDoor("Idle time limit exceeded.", "Idle time limit exceeded", 1);
    }
    if (!CarrierPresent()) LostCarrier();
    if (PortPeek() != kNoRemoteKey) return PortReceive();
    IdleWait(MillisecondsToNextSecond());
  }
}

uint16_t PollKey() {
  for (;;) {
    if (!exit_begun && MinutesRemaining() <= 0) TimeLimitExit();
    uint16_t result = 0;
    if (!Remote()) {
      if (!ConsoleKeyWaiting()) return 0;
      int key = ConsoleReadKey();
      if (key < 0) return 0;
      result = static_cast<uint16_t>(key);
    } else {
      if (ConsoleKeyWaiting()) {
        int key = ConsoleReadKey();
        result = key < 0 ? 0 : static_cast<uint16_t>(key);
      }
      if (!CarrierPresent()) LostCarrier();
      if (result == 0) {
        if (PortPeek() == kNoRemoteKey) return kNoRemoteKey;
        result = PortReceive();
      }
    }
    if (result != 0) return result;
  }
}

void ShowSpinner() {
  static constexpr const char* kSteps[] = {"\b/", "\b-", "\b\\", "\b|"};
  if (spinner_state < 1 || spinner_state > 4) return;
  PutText(kSteps[spinner_state - 1]);
  spinner_state = spinner_state == 4 ? 1 : spinner_state + 1;
}

void ClearLocalScreen() {
  ConsoleClear();
  SetLocalCursor(0, 0);
}

void SetLocalCursor(int row, int column) { ConsoleSetCursor(row, column); }

void ResetCallerIo() {
  spinner_state = 1;
  exit_begun = false;
}
