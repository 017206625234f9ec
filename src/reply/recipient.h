// The recipient of a mail reply, as readers and people write it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// The address alone: "Name <addr>" and "addr (Name)" give addr, blanks around
/// it dropped; any other text is returned as it is written. The result still
/// has to pass the address rule before it is handed over.
std::string BareAddress(std::string_view recipient);
/// The recipient as it may be shown to the caller and written to the log:
/// control bytes as blanks, at most 60 characters.
std::string ShownAddress(std::string_view recipient);
/// Whether a mail reply's recipient may be handed over.
enum class RecipientCheck { kAllowed, kNoToLine, kNotAllowed };
/// The recipient from a "To:" first line, as the address alone (BareAddress);
/// check says whether there is one and whether it passes the address rule.
std::string ReadToAddress(const uint8_t* block, int count, bool stop_at_crlf, RecipientCheck& check);
/// True when the address holds only mail-address characters and no word looks like an option.
bool AddressIsSafe(std::string_view address);
