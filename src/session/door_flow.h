// The door's entry point, its fixed order of steps, and the time accounting.
#pragma once

#include <cstdint>

/// Runs the door for one caller and returns the exit code of the run.
int RunDoor(int argc, const char* const* argv);

/// Whole minutes since StartClock.
int16_t MinutesOnline();

/// MinutesAllowed - MinutesOnline(), may go below 0.
int16_t MinutesRemaining();

/// Lowers MaxMsgsTotal to what the line carries in the minutes left.
void UpdateMessageBudget();

/// Restores the start values of every subsystem's own state (for a new run).
void ResetDoor();
