// The ways back to Waffle.
#pragma once

/// Says goodbye, closes the streams, removes the work directories, logs the end.
void ReturnToWaffle();

/// Counts down and hangs up the line after a download.
void AutoLogoff();
