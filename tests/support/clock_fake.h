// A clock for tests: time moves only when read (by a step) or slept on.
#pragma once

#include "platform/clock.h"

class FakeClock : public ClockSource {
 public:
  int64_t Milliseconds() override {
    int64_t now = now_;
    now_ += step_;
    return now;
  }
  std::tm LocalTime() override { return local_; }
  void Sleep(int ms) override {
    if (ms > 0) now_ += ms;
  }

  /// Sets the time and how far each reading moves it.
  void Set(int64_t now_ms, int64_t step_ms = 1) {
    now_ = now_ms;
    step_ = step_ms;
  }
  void Advance(int64_t ms) { now_ += ms; }
  int64_t Now() const { return now_; }
  void SetLocalTime(const std::tm& when) { local_ = when; }
  /// Sets the local time from its parts (month 1 to 12, weekday 0 = Sunday).
  void SetLocalTime(int year, int month, int day, int weekday, int hour, int minute, int second) {
    std::tm when{};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_wday = weekday;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    local_ = when;
  }

 private:
  int64_t now_ = 0;
  int64_t step_ = 1;
  std::tm local_{};
};
