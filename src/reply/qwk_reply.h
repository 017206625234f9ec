// Importing a QWK reply packet.
#pragma once

/// Unpacks the .REP packet and hands every reply over to news or mail.
void ImportQwkReplies();
