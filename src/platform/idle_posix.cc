/*
 * Blocks in poll on up to two input descriptors, or sleeps on the session clock when neither is
 * there.
 */
#include <poll.h>
#include <signal.h>

#include <initializer_list>

#include "platform/clock.h"
#include "platform/idle.h"
#include "platform/idle_sources.h"

void IdleWait(int ms) {
  pollfd fds[2];
  nfds_t n = 0;
  for (int fd : {FossilWaitDescriptor(), ConsoleWaitDescriptor()}) {
    if (fd >= 0) fds[n++] = pollfd{fd, POLLIN, 0};
  }
  if (n == 0) {
    ClockSleep(ms);
    return;
  }
  // The result is ignored: time-out, input and a signal all simply return.
  poll(fds, n, ms);
}

void IgnoreLineSignals() {
  static bool done = false;
  if (done) return;
  done = true;
  signal(SIGHUP, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}
