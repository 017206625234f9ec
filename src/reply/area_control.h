// QWK control messages to TESSARY: a reader joins an area (subject ADD) or
// leaves it (DROP) by a reply to that area.
#pragma once

struct DosStream;
struct QwkHeader;

/// When the reply whose header is given is addressed to TESSARY with the
/// subject ADD or DROP: carries it out on the join file (or refuses it), tells
/// the caller and the log, reads over its text and returns true. Any other
/// reply: false, with nothing read.
bool CarryOutAreaControl(DosStream* messages, const QwkHeader& header);

/// Reads TODOOR.EXT, which a QWKE reader puts in its reply packet, from the
/// TMsgs directory and carries out each line: "AREA n a" (or p, g) joins an
/// area as ADD does, "AREA n D" leaves it as DROP does, "RESET n [count]"
/// moves its pointer back to leave its last `count` messages new (all of
/// them without a count). Each is told to the caller and logged; a line the
/// door does not carry out is logged with "!".
void CarryOutReaderChanges();
