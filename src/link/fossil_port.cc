/*
 * Carries the port operations to the FOSSIL driver, using the port number that OpenPort keeps in
 * Link. OpenPort has to come first, since it also records the highest function, by which
 * PortTransmitBlock chooses between a block write and a single byte. For a local caller the
 * control calls do nothing and CarrierPresent gives 0, but the transmit and receive calls make no
 * such check, so that test is left to their callers. The delays use only the session clock.
 */
#include "link/fossil_port.h"

#include "base/activity_log.h"
#include "base/door_session.h"
#include "link/link_state.h"
#include "platform/clock.h"
#include "platform/fossil.h"

namespace {

constexpr uint16_t kFossilSignature = 0x1954;
constexpr uint8_t kLowestTopFunction = 0x18;
constexpr uint8_t kLowestRevision = 5;
constexpr uint8_t kWriteBlock = 0x19;

bool Local() { return Link.FossilPort == kLocalFossilPort; }

// One driver call; every call carries the port in DX.
uint16_t Call(uint8_t function, uint8_t al = 0) {
  FossilRegisters r;
  r.ax = static_cast<uint16_t>((function << 8) | al);
  r.dx = static_cast<uint16_t>(Link.FossilPort);
  FossilInterrupt(r);
  return r.ax;
}

}  // namespace

bool OpenPort() {
  // Port 1 becomes driver port 0, and port 0 becomes -1, the local caller.
  Link.FossilPort = static_cast<int16_t>(Session.Port - 1);
  if (Local()) return true;
  FossilRegisters r;
  r.ax = 0x0400;
  r.bx = 0;  // no Ctrl-C flag byte
  r.dx = static_cast<uint16_t>(Link.FossilPort);
  FossilInterrupt(r);
  // BX holds both numbers: 051Bh means revision 5 with functions up to 1Bh.
  uint8_t top = static_cast<uint8_t>(r.bx & 0xFF);
  uint8_t revision = static_cast<uint8_t>(r.bx >> 8);
  // The highest function the driver said it has, from its initialise.
  Link.TopFunction = r.ax == kFossilSignature ? top : 0;
  return r.ax == kFossilSignature && top >= kLowestTopFunction && revision >= kLowestRevision;
}

void ClosePort() {
  if (!Local()) Call(0x05);
}

void PurgePort(bool input) {
  if (Local()) return;
  if (!CarrierPresent()) Fatal("! Lost carrier");
  Call(input ? 0x0A : 0x09);
}

void SetDtr(bool raise) {
  if (!Local()) Call(0x06, raise ? 1 : 0);
}

int CarrierPresent() {
  if (Local()) return 0;
  return Call(0x03) & 0x80;
}

void PortTransmit(uint8_t byte) { Call(0x01, byte); }

bool PortTransmitNoWait(uint8_t byte) { return Call(0x0B, byte) == 1; }

uint16_t PortTransmitBlock(const uint8_t* bytes, uint16_t count) {
  if (count == 0) return 0;
  if (Link.TopFunction < kWriteBlock) return PortTransmitNoWait(bytes[0]) ? 1 : 0;
  // The driver takes what it has room for now, perhaps nothing.
  FossilRegisters r;
  r.ax = static_cast<uint16_t>(kWriteBlock << 8);
  r.cx = count;
  r.dx = static_cast<uint16_t>(Link.FossilPort);
  r.block = bytes;
  FossilInterrupt(r);
  // Capped at count, so that SendToLine's offset cannot run past its data.
  return r.ax < count ? r.ax : count;
}

uint16_t PortPeek() { return Call(0x0C); }

uint16_t PortReceive() { return Call(0x02); }

void DelaySeconds(int16_t seconds) {
  DelayMilliseconds(static_cast<uint16_t>(static_cast<int16_t>(seconds * 1000)));
}

void DelayMilliseconds(uint16_t ms) {
  int32_t start = ClockMilliseconds();
  int32_t target_seconds = start / 1000 + ms / 1000;
  int32_t target_ms = start % 1000 + ms % 1000;
  // Carries into the seconds: from 1800 with ms 500, 1 s and 1300 ms become 2 s and 300 ms.
  if (target_ms >= 1000) {
    ++target_seconds;
    target_ms -= 1000;
  }
  for (;;) {
    int32_t now = ClockMilliseconds();
    int32_t seconds = now / 1000, millis = now % 1000;
    if (seconds > target_seconds || (seconds == target_seconds && millis >= target_ms)) return;
    // The delay checks nothing else, so it may sleep until its target.
    int32_t left = (target_seconds - seconds) * 1000 + (target_ms - millis);
    // A sleep may end early, so the loop reads the clock again.
    ClockSleep(left);
  }
}
