#include "link/caller_io.h"

#include <string>

#include "base/activity_log.h"
#include "base/door_exit.h"
#include "base/door_session.h"
#include "base/time_account.h"
#include "link/fossil_port.h"
#include "link/leaving.h"
#include "link/link_state.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/idle.h"
#include "platform/termination.h"

namespace {

constexpr uint16_t kNoRemoteKey = 0xFFFF;
constexpr int kCtrlC = 3, kCtrlK = 11;
constexpr int kIdleLimitSeconds = 300;
// A key wait sleeps in the kernel between its checks; a key or a byte of the
// line ends the sleep early. Each sleep ends when the clock's second turns, so
// the idle limit, counted in whole seconds, is seen at the first reading past it.
int MillisecondsToNextSecond() { return 1000 - ClockMilliseconds() % 1000; }

bool Remote() { return Link.FossilPort != kLocalFossilPort; }

[[noreturn]] void LeaveDoor(const char* message, const char* log_line, int exit_code) {
  Link.ExitBegun = true;
  Link.HoldingLines = false;  // the parting texts go out as they are made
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

// Bytes to the line as the driver takes them. While it has no room the wait
// has the same checks as a key wait: the time limit (before an exit has
// begun), the carrier, and the stall bound, past which the caller counts as
// gone. The carrier going in the middle ends the run there, after the local
// screen has been shown what the line took.
void SendToLine(std::string_view bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  std::size_t sent = 0;
  int32_t since = ClockMilliseconds();
  while (sent < bytes.size()) {
    std::size_t piece = bytes.size() - sent;
    if (piece > 0xFFFF) piece = 0xFFFF;
    uint16_t taken = PortTransmitBlock(data + sent, static_cast<uint16_t>(piece));
    if (taken > 0) {
      sent += taken;
      since = ClockMilliseconds();
      continue;
    }
    if (!CarrierPresent()) {
      // Hung up by the door itself: the rest is for the local screen only.
      if (Link.HungUpOnPurpose) return;
      ConsoleWrite(bytes.substr(0, sent));
      LostCarrier();
    }
    if (!Link.ExitBegun && MinutesRemaining() <= 0) {
      ConsoleWrite(bytes.substr(0, sent));
      TimeLimitExit();
    }
    if (ClockMilliseconds() - since >= StallLimitMs()) {
      ConsoleWrite(bytes.substr(0, sent));
      LostCarrier();
    }
    ClockSleep(kRoomSliceMs);
  }
}

// Bytes to the line (after the carrier check) and to the local screen.
void Send(std::string_view bytes) {
  if (Remote()) {
    if (CarrierPresent()) {
      SendToLine(bytes);
    } else if (!Link.HungUpOnPurpose) {
      LostCarrier();
    }
  }
  ConsoleWrite(bytes);
}

// Output is gathered here, as the line and the screen get it, and goes out in
// blocks: one write to each per block rather than one per character. A text
// goes out at its end; spinner steps, which come once or twice a message while
// the areas are scanned, wait for the next text, a full block, or
// kSpinnerHoldMs after the first of them. While lines are held (the scan
// table), a text that ends no line waits the same way as a spinner step, so
// that an area's line of the table is one write when it is drawn quickly.
constexpr std::size_t kBlockBytes = 4096;
constexpr int32_t kSpinnerHoldMs = 50;

void SendHeld() {
  if (Link.Held.empty()) return;
  Link.Going.swap(Link.Held);
  Link.Held.clear();
  Send(Link.Going);
  Link.Going.clear();
}

void Hold(char c) {
  if (Link.Held.size() == kBlockBytes) SendHeld();
  if (Link.Held.empty()) Link.HeldSince = ClockMilliseconds();
  Link.Held += c;
}

bool SpinnerHeldLongEnough() {
  int32_t now = ClockMilliseconds();
  return Link.Held.size() >= kBlockBytes / 2 || now - Link.HeldSince >= kSpinnerHoldMs || now < Link.HeldSince;
}

// After a text (or a spinner step) is held: it goes out now unless it may
// wait for later output, and what waits goes out once it has waited enough.
void SendUnlessHeldLonger(std::string_view text, bool spinner_step) {
  const bool may_wait = spinner_step || (Link.HoldingLines && text.find('\n') == std::string_view::npos);
  if (!may_wait || SpinnerHeldLongEnough()) SendHeld();
}

int WriteText(std::string_view text, bool spinner_step) {
  // Spinner steps come once or twice a message: only the first of the steps
  // held together runs the checks (the abort key costs a poll of the keyboard
  // and of the line), so they run once for each block of steps, and a block
  // goes out kSpinnerHoldMs after its first step.
  if (!Link.ExitBegun && (!spinner_step || Link.Held.empty())) {
    CheckTermination();
    uint16_t key = PollKey();
    if (key == kCtrlK || key == kCtrlC) {
      LeaveDoor("\n\nAborting Tessary and returning to Waffle.", "User aborted from Tessary.", 0);
    }
    if (MinutesRemaining() <= 0) TimeLimitExit();
  }
  // A spinner step held behind others, with room for it in the block, is
  // held in one append: the same four bytes the loop below would hold.
  if (spinner_step && text.size() == 2 && text[0] == '\b' && !Link.Held.empty() &&
      Link.Held.size() + 4 <= kBlockBytes) {
    const char step[] = {'\b', ' ', '\b', text[1]};
    Link.Held.append(step, sizeof step);
    SendUnlessHeldLonger(text, spinner_step);
    return 0;
  }
  const bool remote = Remote();
  for (char c : text) {
    if (c == '\f') {
      // The screen is cleared after what came before and before the form feed.
      ClearLocalScreen();
      Hold(c);
    } else if (c == '\r' && remote) {
      Hold('\n');
      Hold('\r');
    } else if (c == '\n' && remote) {
      Hold('\r');
      Hold('\n');
    } else if (c == '\b') {
      Hold('\b');
      Hold(' ');
      Hold('\b');
    } else {
      Hold(c);
    }
  }
  SendUnlessHeldLonger(text, spinner_step);
  return 0;
}

}  // namespace

LinkState Link;

namespace {

// Output can stay held past the call that made it (spinner steps, a line of
// the scan table): a fatal ending sends it before its own lines. Installed
// once, as the program starts, so that every way into the door has it.
[[maybe_unused]] const bool kFatalFlushInstalled = (SetFatalOutputFlush(&SendCallerOutput), true);

}  // namespace

int PutChar(int c) {
  const char ch = static_cast<char>(c);
  Hold(ch);
  SendUnlessHeldLonger(std::string_view(&ch, 1), false);
  return c;
}

int PutText(std::string_view text) { return WriteText(text, false); }

void SendCallerOutput() {
  if (Link.Held.empty()) return;
  std::string block;
  block.swap(Link.Held);
  // The run is ending: what is held goes out, but a line found gone now
  // starts no second ending.
  if (Remote() && CarrierPresent()) {
    PortTransmitBlock(reinterpret_cast<const uint8_t*>(block.data()), static_cast<uint16_t>(block.size()));
  }
  ConsoleWrite(block);
}

uint16_t GetKey() {
  SendHeld();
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
    if (!Link.ExitBegun) {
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
        if (!Link.HungUpOnPurpose) LostCarrier();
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
  // The step only ever holds 1 to 4 (the start value, and the turn below);
  // the guard keeps the steps' table from being read outside its bounds.
  if (Link.SpinnerStep < 1 || Link.SpinnerStep > 4) return;
  WriteText(kSteps[Link.SpinnerStep - 1], true);
  Link.SpinnerStep = Link.SpinnerStep == 4 ? 1 : Link.SpinnerStep + 1;
}

void HoldOutputToLineEnds(bool hold) {
  Link.HoldingLines = hold;
  if (!hold) SendHeld();
}

void ClearLocalScreen() {
  SendHeld();
  ConsoleClear();
  SetLocalCursor(0, 0);
}

void SetLocalCursor(int row, int column) {
  SendHeld();
  ConsoleSetCursor(row, column);
}

void HangUpOnPurpose() {
  Link.HungUpOnPurpose = true;
  SetDtr(false);
}
