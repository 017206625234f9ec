// The receipts of a caller's uploads: what became of each reply, kept in the
// caller's Waffle user directory until a QWK packet has carried them to the
// caller as a message at the top of the email area.
#pragma once

#include <string>

/// TESSARY.RCT in the caller's user directory ("" without one): a message
/// file (header lines, an empty line, the text), one section an upload.
std::string ReceiptsPath();
