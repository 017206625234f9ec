// The FOSSIL serial driver stand-in, reached through one register block as
// the door would reach interrupt 14h. The Linux driver takes its lines from
// the FOSSIL environment variable ("COM1=/dev/ttyS0 COM2=fd:3 COM3=stdio") and
// tells child programs the line in FOSSIL_LINE; see docs/lines.md.
#pragma once

#include <cstdint>
#include <string>

/// The general registers handed to and returned by the driver.
struct FossilRegisters {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  /// ES:DI of the block functions: the bytes of a write block (19h), CX of them.
  const uint8_t* block = nullptr;
};

/// One driver call (function in AH, port in DX).
void FossilInterrupt(FossilRegisters& registers);

/// A driver implementation; tests install their own.
class FossilDriver {
 public:
  virtual ~FossilDriver() = default;
  virtual void Interrupt(FossilRegisters& registers) = 0;
};

/// Installs a driver; nullptr restores the Linux line driver.
void FossilInstall(FossilDriver* driver);

/// The line the FOSSIL setting names for the port (0 is COM1); empty when none.
std::string FossilLineSetting(int port);
/// Names the line of COMn (1 is COM1) for the rest of the run in place of the
/// FOSSIL setting's entry, in the setting's own forms; a drop file names the
/// line so.
void FossilAssignLine(int com, const std::string& line);
/// Forgets every line FossilAssignLine named.
void FossilClearAssignedLines();
/// Why the line of COMn cannot serve, in a few words; empty when it can.
std::string FossilLineFault(int com);
