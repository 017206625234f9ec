// The caller's time: minutes online, minutes left, and the message budget
// that the minutes left allow.
#pragma once

#include <cstdint>

/// Whole minutes since StartClock.
int16_t MinutesOnline();

/// MinutesAllowed - MinutesOnline(), may go below 0.
int16_t MinutesRemaining();

/// Lowers MaxMsgsTotal to what the line carries in the minutes left.
void UpdateMessageBudget();
