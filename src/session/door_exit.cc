#include "base/door_exit.h"

namespace {

// Thrown by EndProgram and caught only by RunCatchingExit.
struct DoorExit {
  int code;
};

}  // namespace

void EndProgram(int exit_code) { throw DoorExit{exit_code}; }

std::optional<int> RunCatchingExit(const std::function<void()>& body) {
  try {
    body();
  } catch (const DoorExit& exit) {
    return exit.code;
  }
  return std::nullopt;
}
