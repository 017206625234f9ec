// What the caller's link keeps from one call to the next during a run. A run
// starts from a fresh value (the door's reset assigns LinkState{}).
#pragma once

#include <cstdint>
#include <string>

/// FossilPort's value for a local caller with no line.
constexpr int16_t kLocalFossilPort = -1;

struct LinkState {
  /// The configured port minus 1, set when the port is opened;
  /// kLocalFossilPort is a local caller with no line.
  int16_t FossilPort = kLocalFossilPort;
  /// The spinner's next step, 1 to 4.
  int SpinnerStep = 1;
  /// Set when an exit has begun: its own texts go out without the checks that
  /// would start the same exit again.
  bool ExitBegun = false;
  /// Set once the door has hung up the line itself.
  bool HungUpOnPurpose = false;
  /// Output gathered for the line and the screen, not yet sent.
  std::string Held;
  /// The block being sent; kept so that its memory serves the next one.
  std::string Going;
  /// When the first byte now held was gathered.
  int32_t HeldSince = 0;
  /// Set while a table is drawn: texts are held until a line ends.
  bool HoldingLines = false;
  /// The highest FOSSIL function the driver offers; 0 until the port is open.
  uint8_t TopFunction = 0;
};

/// The link's state for the run.
extern LinkState Link;
