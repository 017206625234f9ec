// QWK control messages to TESSARY: a reader joins an area (subject ADD) or
// leaves it (DROP) by a reply to that area.
#pragma once

#include <cstdint>

struct DosStream;

/// When the reply whose header is given is addressed to TESSARY with the
/// subject ADD or DROP: carries it out on the join file (or refuses it), tells
/// the caller and the log, reads over its text and returns true. Any other
/// reply: false, with nothing read.
bool CarryOutAreaControl(DosStream* messages, const uint8_t* header);
