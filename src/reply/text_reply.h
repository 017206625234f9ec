// Importing a plain text reply.
#pragma once

/// Asks whether the .TXT reply is email and hands it over.
void ImportTextReply();
