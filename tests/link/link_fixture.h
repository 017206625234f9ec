// In-process caller tests: a scripted FOSSIL driver, the fake clock and console,
// and a session ready for output, input and the exits.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/fossil_fake.h"
#include "test_support.h"

/// A driver that stamps every byte sent with the clock, and can change its
/// state when the clock reaches a set time or after a number of bytes.
class TimedFossil : public FakeFossil {
 public:
  explicit TimedFossil(FakeClock& clock) : clock_(clock) {}
  void Interrupt(FossilRegisters& r) override {
    uint8_t function = static_cast<uint8_t>(r.ax >> 8);
    if (key_at_ms >= 0 && clock_.Now() >= key_at_ms) {
      Type(std::string(1, key));
      key_at_ms = -1;
    }
    // 01h waits for room, 0Bh sends only when there is room now.
    if (function == 0x01 || (function == 0x0B && !line_full)) Stamp();
    if (function == 0x19) {
      // A write block takes bytes while the carrier is up and the line has
      // room, each one stamped.
      calls.push_back(function);
      uint16_t taken = 0;
      for (; taken < r.cx && carrier && (!line_full || TakesOneNow()); ++taken) {
        sent.push_back(static_cast<char>(r.block[taken]));
        Stamp();
      }
      r.ax = taken;
      return;
    }
    FakeFossil::Interrupt(r);
  }

  int64_t key_at_ms = -1;  ///< the caller types key once the clock is here
  char key = 'x';
  int carrier_bytes = 0;  ///< when set, carrier drops after this many more bytes
  /// When set, a full line still takes one byte this often (a caller who
  /// reads as slowly as a line allows).
  int64_t take_every_ms = 0;
  std::vector<int64_t> stamps;

 private:
  void Stamp() {
    stamps.push_back(clock_.Now());
    if (carrier_bytes > 0 && --carrier_bytes == 0) carrier = false;
  }

  bool TakesOneNow() {
    if (take_every_ms <= 0 || clock_.Now() < next_take_ms_) return false;
    next_take_ms_ = clock_.Now() + take_every_ms;
    return true;
  }

  FakeClock& clock_;
  int64_t next_take_ms_ = 0;
};

class LinkTest : public DoorTest {
 protected:
  void SetUp() override;
  /// Makes the caller remote on COM1 (true) or local (false).
  void UseLine(bool remote);
  /// Runs body; the exit code when the run ended inside it.
  std::optional<int> Run(const std::function<void()>& body);
  /// True when the three work directories are still there.
  bool WorkDirsExist() const;

  TimedFossil fossil{clock};
};
