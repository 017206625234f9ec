// A news article or mail as its reader should see it: MIME header words
// decoded, a quoted-printable or base64 body decoded, of a multipart message
// only the first text/plain part, every other part one line naming it.
#pragma once

#include <string>
#include <string_view>

/// A header value with its RFC 2047 encoded words decoded, as UTF-8. Text
/// outside encoded words is read as TextToUtf8 reads it, in `charset` when
/// that is given.
std::string DecodeHeaderValue(std::string_view value, std::string_view charset);

/// Quoted-printable content as the bytes it stands for.
std::string DecodeQuotedPrintable(std::string_view text);
/// Base64 content as the bytes it stands for; characters outside the
/// alphabet (line ends) are passed over.
std::string DecodeBase64(std::string_view text);

/// A whole message (header lines, an empty line, the body; LF line ends) in
/// code page 437 for a QWK packet. Header lines come unfolded, one per field;
/// the MIME lines that no longer describe the text are left out.
std::string MessageAsCp437(std::string_view message);
