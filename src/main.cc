/*
 * With --check first, runs the board check on argv shifted by one, otherwise the door.
 */
#include <cstring>

#include "platform/termination.h"
#include "session/board_check.h"
#include "session/door_flow.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--check") == 0) return RunBoardCheck(argc - 1, argv + 1);
  WatchForTermination();
  return RunDoor(argc, argv);
}
