// QWK message records: the 128-byte header and the text records of MESSAGES.DAT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/qwk_header.h"

/// Writes the current message of the current area (header, text, splits, index).
void WriteQwkMessage();
/// Fills the header buffer from the current area's message Session.MessageName
/// names; returns its place (a spool file's path), held until the next message.
const std::string& BuildMessageHeader();
/// In the email area's first call: with Receipts=Yes, the caller's receipts
/// of earlier uploads as a message ahead of the email.
void WriteReceiptMessage();
/// After the packet was sent and the pointers moved: the receipts it carried
/// are removed.
void ForgetSentReceipt();
/// Writes header, text records and final header of one message, with splitting.
void WriteMessageBody(const std::string& path);
/// Turns a "Date:" line into MM-DD-YY and HH:MM.
void ConvertMessageDate(std::string_view line, std::string& date, std::string& time);
