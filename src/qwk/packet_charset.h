// Message text in whatever character set it came in, as code page 437 for a
// QWK reader: decoded from its source set to UTF-8, then each character put
// in its CP437 byte, or spelled in plain letters where CP437 has none.
#pragma once

#include <string>
#include <string_view>

#include "base/cp437.h"

/// The bytes as UTF-8: read in the declared set when there is one and the C
/// library can read them in it, else as UTF-8 when they are valid UTF-8,
/// else as ISO-8859-1 (every byte a character).
std::string TextToUtf8(std::string_view bytes, std::string_view declared);

/// Appends valid UTF-8 text as CP437. Characters CP437 lacks are spelled out
/// ("EUR", '"', "-", a base letter); what cannot be spelled becomes '?'. The
/// result never holds a control byte the text did not have, nor E3h (the QWK
/// line end) for a character.
void AppendAsCp437(std::string& out, std::string_view utf8);

/// TextToUtf8 and then AppendAsCp437, in one.
std::string TextToCp437(std::string_view bytes, std::string_view declared);
