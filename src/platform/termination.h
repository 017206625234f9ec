// The host ending the door with SIGTERM: noted, so that the door can end the
// run in order (log, work directories, the last-read pointers left alone)
// instead of vanishing in the middle of a line.
#pragma once

/// Catches SIGTERM from now on. Waits in the kernel return early when it comes.
void WatchForTermination();

/// True once SIGTERM has arrived.
bool TerminationRequested();
