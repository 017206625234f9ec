// The text of a message as the sysop's packet settings want it, made once in
// memory between the opening of the message file and its header scan.
#pragma once

#include <string>
#include <string_view>

struct MessageText;

/// With PacketCharset=CP437, replaces the opened text by its CP437 form
/// (decoded, converted, held whole in memory); otherwise leaves it alone.
void PrepareMessageText(MessageText& text);

/// When the text (LF line ends) is a news article in wire format, which
/// ends with a line holding "." alone: drops that line and the "." added in
/// front of each line that begins with one, and gives true.
bool UndoWireFormat(std::string& text);

/// With PacketCharset=CP437, the current area's message name as CP437 DOS
/// text (CR LF line ends) for a text or rnews download, and true; otherwise false.
bool ConvertMessageFile(std::string_view name, std::string& dos_text);

/// Runs after the header scan. With PacketCharset=CP437, upper-cases the CP437
/// letters of the header's From that have a capital in CP437, as the scan
/// does for ASCII. With LongHeaders=Yes, puts QWKE "From:" and "Subject:"
/// lines (and an empty line) at the head of the text when the full field is
/// longer than the header holds.
void FinishMessageText(MessageText& text);
