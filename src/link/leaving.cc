/*
 * Ends the caller's visit, either by cleaning up for the return to the board or by counting down
 * and dropping the line. Texts go through PutText, which can itself end the run unless
 * Link.ExitBegun is set.
 */
#include "link/leaving.h"

#include "base/activity_log.h"
#include "base/door_session.h"
#include "base/version.h"
#include "base/work_dir.h"
#include "link/caller_io.h"
#include "link/fossil_port.h"

namespace {

constexpr int kCountdownFrom = 10;
constexpr int kHangUpAttempts = 12;
constexpr int kEsc = 27;

}  // namespace

void ReturnToWaffle() {
  PutText("\n\nReturning to Waffle, please wait...\n");
  CloseAllStreams();
  RemoveWorkDir(Session.ScanDir.view());
  RemoveWorkDir(Session.MsgDir.view());
  RemoveWorkDir(Session.CompDir.view());
  DelaySeconds(1);
  WriteLog("+ User returning to Waffle");
  LogDateLine();
}

void AutoLogoff() {
  WriteLog("+ User auto-logging off.");
  PutText("\n\nPress Esc to abort auto-logoff or Enter to hang up immediately.\n");
  for (int n = kCountdownFrom; n >= 0; --n) {
    DelaySeconds(1);
    // With no key waiting, the masked value is 0 locally or FFh remotely, and neither matches a
    // key tested below.
    int key = PollKey() & 0xFF;
    if (key == '\r' || key == '\n') HangUpOnPurpose();
    if (key == kEsc) return;
    PutText(FormatScratch("Remaining: %2i", n));
    PutChar('\r');
  }
  PutText(FormatScratch("\nThanks for using %s! Goodbye, %s...", kVersionText, Session.UserId.c_str()));
  DelaySeconds(2);
  HangUpOnPurpose();
  DelaySeconds(1);
  SetDtr(true);
  // Runs only while carrier outlasts the DTR drop, so a local caller, whose carrier reads 0, skips
  // it.
  for (int attempt = 0; attempt < kHangUpAttempts && CarrierPresent(); ++attempt) {
    PutChar('+');
    DelayMilliseconds(400);
    PutChar('+');
    DelayMilliseconds(400);
    PutChar('+');
    DelayMilliseconds(400);
    PutText("ATH0\n");
  }
}
