// Pieces of Internet mail and news headers: the RFC 5322 date and RFC 2047
// encoded words.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

/// The date in RFC 5322 form, with the numeric zone of the calendar time.
std::string Rfc5322Date(const std::tm& when);

/// UTF-8 header text as it may stand in a header: itself when it is ASCII,
/// else RFC 2047 encoded words, folded so that no line grows past 78 characters.
std::string EncodedHeaderText(std::string_view utf8);
