#include "link/fossil_port.h"

#include "session/door_session.h"

// Not built yet: every caller is local.
int16_t FossilPort = -1;

bool OpenPort() {
  FossilPort = static_cast<int16_t>(Session.Port - 1);
  return FossilPort == -1;
}
void ClosePort() {}
void PurgePort(bool) {}
void SetDtr(bool) {}
int CarrierPresent() { return 0; }
void PortTransmit(uint8_t) {}
uint16_t PortPeek() { return 0xFFFF; }
uint16_t PortReceive() { return 0xFFFF; }
void DelaySeconds(int16_t) {}
void DelayMilliseconds(uint16_t) {}
void ResetFossilPort() { FossilPort = -1; }
