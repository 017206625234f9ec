// The session clock: milliseconds that never go back, the local date and time,
// and waiting in the kernel. Tests install a fake source.
#pragma once

#include <cstdint>
#include <ctime>

/// Where the clock's readings come from.
class ClockSource {
 public:
  virtual ~ClockSource() = default;
  /// Milliseconds since some fixed start; never decreases.
  virtual int64_t Milliseconds() = 0;
  /// The local calendar time now.
  virtual std::tm LocalTime() = 0;
  /// Waits up to ms milliseconds (a fake just advances its time).
  virtual void Sleep(int ms) = 0;
};

/// Installs a clock source; nullptr restores the system clock.
void ClockInstall(ClockSource* source);

/// Milliseconds on the session clock, as a 32-bit count (wraps after 24 days).
int32_t ClockMilliseconds();

/// The local calendar time now.
std::tm ClockLocalTime();

/// Waits about ms milliseconds without using the processor.
void ClockSleep(int ms);

/// Formats a calendar time with strftime conversions, in the C locale.
std::size_t ClockFormat(char* buffer, std::size_t size, const char* format, const std::tm& when);
