// The machine's own name, for the domain part of message identifiers.
#pragma once

#include <string>

/// The host name the system reports; "localhost" when it has none.
std::string HostName();
