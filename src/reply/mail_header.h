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

/// A subject as it may stand in a header: EncodedHeaderText, with a leading
/// "Re: " (or several) kept as plain text before the encoded words, as
/// newsreaders write it and match threads by it.
std::string EncodedSubject(std::string_view utf8);

/// The header line (its lines joined by "\n " where it is folded already) with
/// every line longer than RFC 5322's 998 characters folded: before a blank,
/// else after a comma, else, as a last resort, cut with a blank put in.
std::string FoldedHeaderLine(std::string_view line);
