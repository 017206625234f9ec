// The door's entry point and its fixed order of steps.
#pragma once

/// Runs the door for one caller and returns the exit code of the run.
int RunDoor(int argc, const char* const* argv);

/// Restores the start values of every subsystem's own state (for a new run).
void ResetDoor();
