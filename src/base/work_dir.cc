#include "base/work_dir.h"

#include <cerrno>
#include <string>

#include "base/activity_log.h"
#include "base/door_session.h"
#include "platform/dos_dir.h"

void MakeOwnWorkDir(std::string_view directory) {
  std::string planted;
  int made = DosMakeOwnDir(directory, planted);
  std::string path(directory);
  if (!planted.empty()) {
    WriteLog("! Removed " + planted + " planted as work directory " + HostPath(path));
  }
  // One that cannot be made at all (its parent missing) shows when it is
  // locked or a file in it is made; one held by another user ends the run here.
  if (made != 0 && errno == EACCES) Fatal("Can't use " + HostPath(path) + " as a work directory: it is not the door's own");
}

int PrepareWorkDir(std::string_view directory) {
  MakeOwnWorkDir(directory);
  DosEmptyDir(directory);
  return 0;
}

int RemoveWorkDir(std::string_view directory) {
  if (Session.KeepWorkDirs != 0) return 0;
  DosEmptyDir(directory);
  DosRmdir(directory);
  return 0;
}
