// Waiting in the kernel while the door has nothing to do.
#pragma once

/// Waits up to ms milliseconds, returning early when a key or a byte of the
/// caller's line may have come. With no real line or keyboard in use (a test
/// driver and console) it just sleeps on the session clock.
void IdleWait(int ms);
