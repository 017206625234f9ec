// The recipient of a mail reply, as readers and people write it.
#pragma once

#include <string>
#include <string_view>

/// The address alone: "Name <addr>" and "addr (Name)" give addr, blanks around
/// it dropped; any other text is returned as it is written. The result still
/// has to pass the address rule before it is handed over.
std::string BareAddress(std::string_view recipient);
/// The recipient as it may be shown to the caller and written to the log:
/// control bytes as blanks, at most 60 characters.
std::string ShownAddress(std::string_view recipient);
