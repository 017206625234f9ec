#include "platform/termination.h"

#include <signal.h>

namespace {

volatile sig_atomic_t terminated = 0;

void NoteTermination(int) { terminated = 1; }

}  // namespace

void WatchForTermination() {
  struct sigaction action {};
  action.sa_handler = NoteTermination;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a key wait or a sleep in the kernel ends at once, and the
  // door looks at the flag before it waits again.
  action.sa_flags = 0;
  sigaction(SIGTERM, &action, nullptr);
}

bool TerminationRequested() { return terminated != 0; }
