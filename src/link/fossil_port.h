// The caller's serial line through the FOSSIL driver, and the busy-wait delays.
#pragma once

#include <cstdint>

/// Initialises the driver for the configured port; true when it answered as a
/// FOSSIL of revision 5 or later supporting functions up to 18h.
bool OpenPort();
/// Deinitialises the driver for the port.
void ClosePort();
/// Purges the input (true) or output (false) buffer; loss of carrier is fatal.
void PurgePort(bool input);
/// Raises (true) or lowers (false) DTR.
void SetDtr(bool raise);
/// 80h when carrier is up, 0 when not (always 0 for a local caller).
int CarrierPresent();
/// Sends one byte, waiting for room in the driver's buffer.
void PortTransmit(uint8_t byte);
/// Sends one byte only when the driver has room for it now; false when not.
bool PortTransmitNoWait(uint8_t byte);
/// Sends as many of the bytes, in order, as the driver has room for now (one
/// write block where the driver has one); the bytes taken, perhaps none.
uint16_t PortTransmitBlock(const uint8_t* bytes, uint16_t count);
/// The waiting character, left in the buffer, or FFFFh when none waits.
uint16_t PortPeek();
/// Takes one character, waiting for it.
uint16_t PortReceive();
/// Waits n seconds on the clock.
void DelaySeconds(int16_t seconds);
/// Waits ms milliseconds on the clock.
void DelayMilliseconds(uint16_t ms);
