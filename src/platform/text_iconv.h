// Text in a named character set turned into UTF-8 by the C library's iconv.
#pragma once

#include <string>
#include <string_view>

/// Converts bytes in the character set `charset` (a MIME name such as
/// "ISO-8859-15" or "windows-1252") to UTF-8 into out. False, with out
/// unspecified, when the C library does not know the set or the bytes are not
/// valid text in it.
bool ConvertToUtf8(std::string_view charset, std::string_view bytes, std::string& out);
