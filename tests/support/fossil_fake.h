// A FOSSIL driver for tests: scripted answers to initialise, a queue of bytes
// from the caller, everything sent kept, and a carrier the test controls.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/fossil.h"

class FakeFossil : public FossilDriver {
 public:
  void Interrupt(FossilRegisters& r) override {
    uint8_t function = static_cast<uint8_t>(r.ax >> 8);
    calls.push_back(function);
    ports.push_back(r.dx);
    switch (function) {
      case 0x01:
        sent.push_back(static_cast<char>(r.ax & 0xFF));
        r.ax = 0x6000;
        break;
      case 0x02:
        if (input.empty()) {
          r.ax = 0x8000;
        } else {
          r.ax = input.front();
          input.pop_front();
        }
        break;
      case 0x03:
        r.ax = static_cast<uint16_t>(0x6008 | (carrier ? 0x80 : 0));
        break;
      case 0x04:
        r.ax = init_ax;
        r.bx = init_bx;
        break;
      case 0x06:
        dtr = (r.ax & 0xFF) != 0;
        if (!dtr && hang_up_on_dtr) carrier = false;
        break;
      case 0x0B:
        if (!line_full) sent.push_back(static_cast<char>(r.ax & 0xFF));
        r.ax = line_full ? 0 : 1;
        break;
      case 0x09:
        ++output_purges;
        break;
      case 0x0A:
        input.clear();
        ++input_purges;
        break;
      case 0x0C:
        r.ax = input.empty() ? 0xFFFF : input.front();
        break;
      case 0x19:
        // A write block never waits: a full line takes nothing.
        if (!line_full) sent.append(reinterpret_cast<const char*>(r.block), r.cx);
        r.ax = line_full ? 0 : r.cx;
        break;
      default:
        break;
    }
  }

  /// Bytes the caller types.
  void Type(std::string_view text) {
    for (unsigned char c : text) input.push_back(c);
  }
  /// How many calls of one function were made.
  int Count(uint8_t function) const {
    int n = 0;
    for (uint8_t f : calls) n += f == function;
    return n;
  }

  uint16_t init_ax = 0x1954;
  uint16_t init_bx = 0x051B;
  bool carrier = true;
  bool dtr = true;
  bool hang_up_on_dtr = true;  ///< false plays a modem that ignores DTR
  bool line_full = false;      ///< true plays a caller who reads nothing: no byte is taken without waiting
  std::deque<uint16_t> input;
  std::string sent;
  std::vector<uint8_t> calls;
  std::vector<uint16_t> ports;
  int output_purges = 0, input_purges = 0;
};
