/*
 * Turns the time since the run's start into minutes left, which cap the download's message count.
 */
#include "base/time_account.h"

#include "base/door_session.h"
#include "platform/clock.h"

int16_t MinutesOnline() {
  // Unsigned, so the difference stays right when the clock wraps.
  uint32_t elapsed = static_cast<uint32_t>(ClockMilliseconds()) - static_cast<uint32_t>(Session.StartClock);
  uint32_t minutes = elapsed / 1000 / 60;
  return static_cast<int16_t>(minutes & 0x7FFF);
}

int16_t MinutesRemaining() {
  return static_cast<int16_t>(Session.MinutesAllowed - MinutesOnline());
}

void UpdateMessageBudget() {
  float per_minute = static_cast<float>(Session.Bps / 10.0 * 60);
  float in_time_left = static_cast<float>(MinutesRemaining() * static_cast<double>(per_minute));
  // At 9600 bps with 60 minutes left, 57600 * 60 / 900 gives 3840.
  float messages = static_cast<float>(in_time_left / 900.0);
  // Never raises the limit; overtime makes it negative.
  if (Session.MaxMsgsTotal > messages) Session.MaxMsgsTotal = messages;
}
