/*
 * Creates, empties and removes directories through DOS-style calls, returning 0 however those
 * calls went.
 */
#include "base/work_dir.h"

#include "platform/dos_dir.h"

int PrepareWorkDir(std::string_view directory) {
  DosMkdir(directory);
  DosEmptyDir(directory);
  return 0;
}

int RemoveWorkDir(std::string_view directory) {
  DosEmptyDir(directory);
  DosRmdir(directory);
  return 0;
}
