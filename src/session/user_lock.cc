#include "session/user_lock.h"

#include <string>

#include "base/activity_log.h"
#include "base/door_exit.h"
#include "base/door_session.h"
#include "base/work_dir.h"
#include "link/caller_io.h"
#include "link/leaving.h"
#include "platform/run_lock.h"

namespace {

// The caller's directory itself is locked: no lock file is left among the
// caller's files for Waffle or a later run to trip over.
std::string LockPath() { return std::string(Session.UserDir.view()) + "\\" + std::string(Session.UserId.view()); }

}  // namespace

void TakeUserLock() {
  std::string path = LockPath();
  switch (DosTakeRunLock(path)) {
    case RunLockResult::kTaken:
      return;
    case RunLockResult::kFailed:
      Fatal("Error opening " + HostPath(path));
    case RunLockResult::kHeldElsewhere:
      break;
  }
  WriteLog(FormatScratch("! User %s is already using the door on another node (this is node \"%s\", port %i)",
                         Session.UserId.c_str(), Session.NodeSuffix.c_str(), Session.Port));
  Session.KeepWorkDirs = 1;
  PutText("\nYou are already using this door on another node.\n"
          "Only one node at a time can use it for you: finish there first.\n");
  ReturnToWaffle();
  EndProgram(1);
}

// Two runs given the same node suffix would empty each other's directories;
// the second is turned away before it has emptied anything.
void TakeWorkDirLock() {
  for (const PathText* dir : {&Session.ScanDir, &Session.MsgDir, &Session.CompDir}) {
    MakeOwnWorkDir(dir->view());
    switch (DosTakeRunLock(dir->view(), true)) {
      case RunLockResult::kTaken:
        continue;
      case RunLockResult::kFailed:
        Fatal("Error opening " + HostPath(dir->view()));
      case RunLockResult::kHeldElsewhere:
        break;
    }
    std::string line = "! Node \"" + std::string(Session.NodeSuffix.view()) +
                       "\" is in use by another run of the door (its work directory " + HostPath(dir->view()) +
                       " is locked)";
    WriteLog(line);
    Session.KeepWorkDirs = 1;
    PutText("\nThis node is in use by another run of the door.\n"
            "Please try again in a moment, or tell the sysop.\n");
    ReturnToWaffle();
    EndProgram(1);
  }
}

void ReleaseUserLock() { DosReleaseRunLock(); }
