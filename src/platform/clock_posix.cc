#include <poll.h>
#include <time.h>

#include "platform/clock.h"

namespace {

class SystemClock : public ClockSource {
 public:
  int64_t Milliseconds() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    int64_t now = static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    // Counted from the first reading, so the 32-bit session count starts near 0.
    if (base_ < 0) base_ = now;
    return now - base_;
  }
  std::tm LocalTime() override {
    time_t now = time(nullptr);
    std::tm out{};
    localtime_r(&now, &out);
    return out;
  }
  void Sleep(int ms) override {
    if (ms > 0) poll(nullptr, 0, ms);
  }

 private:
  int64_t base_ = -1;
};

SystemClock system_clock;
ClockSource* current = &system_clock;

}  // namespace

void ClockInstall(ClockSource* source) { current = source ? source : &system_clock; }

int32_t ClockMilliseconds() { return static_cast<int32_t>(current->Milliseconds()); }

std::tm ClockLocalTime() { return current->LocalTime(); }

void ClockSleep(int ms) { current->Sleep(ms); }

std::size_t ClockFormat(char* buffer, std::size_t size, const char* format, const std::tm& when) {
  // strftime names days and months by the C locale unless a program changes it;
  // the door never does.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  return strftime(buffer, size, format, &when);
#pragma GCC diagnostic pop
}
