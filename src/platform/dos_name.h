// DOS file names compare without regard to letter case, folded the ASCII way
// (never through the locale).
#pragma once

#include <string_view>

#include "platform/ascii_fold.h"

/// True when two names are the same DOS name.
inline bool DosSameName(std::string_view a, std::string_view b) { return AsciiEqualFolded(a, b); }
