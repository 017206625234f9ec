/*
 * Takes leave of the caller: the streams are closed before the three work directories go, and it
 * returns, so ending the program is left to the calling code.
 */
#include "session/leaving.h"

#include "link/caller_io.h"
#include "link/fossil_port.h"
#include "session/activity_log.h"
#include "session/configuration.h"
#include "session/door_session.h"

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

// Not built yet.
void AutoLogoff() {}
