// The test program's entry: standard input is /dev/null before any test runs.
// The door runs in-process, and a child program it starts keeps the door's
// standard input (on a board, the caller's line or the console); here that
// would be whatever ctest was started from, a user's terminal at worst, where
// a child that reads would wait for keys nobody types. Tests that give the
// door or a child input do so through a pipe, a file, a socket or a pty.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  int nothing = open("/dev/null", O_RDONLY);
  if (nothing < 0 || (nothing != STDIN_FILENO && dup2(nothing, STDIN_FILENO) < 0)) {
    std::perror("tessary_tests: /dev/null as standard input");
    return 2;
  }
  if (nothing != STDIN_FILENO) close(nothing);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
