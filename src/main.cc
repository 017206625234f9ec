/*
 * Chooses by the first argument alone between the board check, the usage or version text, and the
 * door, whose termination watch starts before it runs.
 */
#include <cstring>

#include "platform/termination.h"
#include "session/board_check.h"
#include "session/command_line.h"
#include "session/door_flow.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--check") == 0) return RunBoardCheck(argc - 1, argv + 1);
  // Neither reads a setting nor touches the log.
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    ShowUsage();
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    ShowVersion();
    return 0;
  }
  WatchForTermination();
  return RunDoor(argc, argv);
}
