// Importing a plain text reply.
#pragma once

/// Asks whether the .TXT reply is email and hands it over.
void ImportTextReply();
/// The same for a .TXT reply already in the TMsgs directory; clears the work directories.
void ImportUnpackedTextReply();
