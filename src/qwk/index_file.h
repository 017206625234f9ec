// The per-area index files of a QWK packet and the MBF numbers they hold.
#pragma once

#include <array>
#include <cstdint>

/// The QWK mode's entry for each new message (and once per area).
void WriteAreaMessage();
/// Writes one index record for the header about to be written.
void AppendIndexRecord();
/// An IEEE single as the 4 bytes of an MBF single, in file order.
std::array<uint8_t, 4> ToMbfSingle(float value);
