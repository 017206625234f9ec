// The per-area index files of a QWK packet.
#pragma once

/// The QWK mode's entry for each new message (and once per area).
void WriteAreaMessage();
/// Writes one index record for the header about to be written.
void AppendIndexRecord();
