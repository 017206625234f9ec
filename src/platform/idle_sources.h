// What the idle wait watches; shared by the platform's own back ends only.
#pragma once

/// The open caller's line's input descriptor, or -1 (no line, or a test driver).
int FossilWaitDescriptor();
/// Standard input while the system keyboard can still give keys, or -1.
int ConsoleWaitDescriptor();
/// The caller's line is the door's own standard input and output: the local
/// screen shows nothing more and no local keys are read.
void ConsoleDetachForLine();
/// SIGHUP and SIGPIPE ignored once: a caller going away is found by polling.
void IgnoreLineSignals();
