#include "link/caller_io.h"

#include "link/fossil_port.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/idle.h"
#include "platform/termination.h"
#include "session/activity_log.h"
#include "session/door_exit.h"
#include "session/door_flow.h"
#include "session/door_session.h"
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
// Set once the door has hung up the line itself.
bool hung_up_on_purpose = false;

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

// The host (Waffle, inetd, systemd) stopping the door ends the run as any
// other early end does: the work directories go, the pointers stay.
void CheckTermination() {
  if (TerminationRequested()) LeaveDoor("\n\nThe board is ending Tessary.", "! Ended by the host (SIGTERM)", 1);
}

// A scripted local session that runs out of keys ends as an orderly quit, but
// with exit code 1 and a log line, so the board can tell it from a chosen Q.
[[noreturn]] void LocalKeyboardClosed() {
  LeaveDoor("", "! Local keyboard closed", 1);
}

int32_t WholeSeconds() { return ClockMilliseconds() / 1000; }

// A line that takes no byte for this long has no caller reading it, or one
// who holds the door by reading as slowly as a line allows; the wait is also
// cut to the caller's time left, but never below the least one.
constexpr int32_t kLongestStallMs = 60000;
constexpr int32_t kLeastStallMs = 3000;
constexpr int kRoomSliceMs = 20;

int32_t StallLimitMs() {
  int32_t left = static_cast<int32_t>(Session.MinutesAllowed) * 60000 - (ClockMilliseconds() - Session.StartClock);
  return left > kLongestStallMs ? kLongestStallMs : left < kLeastStallMs ? kLeastStallMs : left;
}

// Waits for room on the line with the same checks as a key wait: the time
// limit (before an exit has begun), the carrier, and the stall bound, past
// which the caller counts as gone.
void SendByte(uint8_t byte) {
  const int32_t since = ClockMilliseconds();
  while (!PortTransmitNoWait(byte)) {
    if (!CarrierPresent()) LostCarrier();
    if (!exit_begun && MinutesRemaining() <= 0) TimeLimitExit();
    if (ClockMilliseconds() - since >= StallLimitMs()) LostCarrier();
    ClockSleep(kRoomSliceMs);
  }
}

}  // namespace

int PutChar(int c) {
  if (Remote()) {
    if (CarrierPresent()) {
      SendByte(static_cast<uint8_t>(c));
    } else if (!hung_up_on_purpose) {
      LostCarrier();
    }
  }
  char ch = static_cast<char>(c);
  ConsoleWrite(std::string_view(&ch, 1));
  return c;
}

int PutText(std::string_view text) {
  if (!exit_begun) {
    CheckTermination();
    uint16_t key = PollKey();
    if (key == kCtrlK || key == kCtrlC) {
      LeaveDoor("\n\nAborting Tessary and returning to Waffle.", "User aborted from Tessary.", 0);
    }
    if (MinutesRemaining() <= 0) TimeLimitExit();
  }
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\f') {
      ClearLocalScreen();
      PutChar(c);
    } else if (c == '\r' && Remote()) {
      PutChar('\n');
      PutChar('\r');
    } else if (c == '\n' && Remote()) {
      PutChar('\r');
      PutChar('\n');
    } else if (c == '\b') {
      PutChar('\b');
      PutChar(' ');
      PutChar('\b');
    } else {
      PutChar(c);
    }
  }
  return 0;
}

uint16_t GetKey() {
  int32_t start = WholeSeconds();
  if (!Remote()) {
    CheckTermination();
    int key = ConsoleReadKey();
    if (key < 0) {
      CheckTermination();
      LocalKeyboardClosed();
    }
    return static_cast<uint16_t>(key);
  }
  for (;;) {
    CheckTermination();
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
    if (!exit_begun) {
      CheckTermination();
      if (MinutesRemaining() <= 0) TimeLimitExit();
    }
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
      if (!CarrierPresent()) {
        if (!hung_up_on_purpose) LostCarrier();
        if (result == 0) return kNoRemoteKey;
      }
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

void HangUpOnPurpose() {
  hung_up_on_purpose = true;
  SetDtr(false);
}

void ResetCallerIo() {
  spinner_state = 1;
  exit_begun = false;
  hung_up_on_purpose = false;
}
