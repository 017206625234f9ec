// Importing a plain text reply.
#pragma once

/// Asks whether the .TXT reply in the TMsgs directory is email and hands it
/// over; clears the work directories.
void ImportUnpackedTextReply();
