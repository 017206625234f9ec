// Code page 437, the character set of QWK readers and DOS screens, against Unicode.
// One table serves both directions: packets going out to a reader and replies coming in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// The Unicode character a CP437 byte stands for; 00h-7Fh are ASCII and map to themselves.
char32_t Cp437ToUnicode(uint8_t byte);

/// The CP437 byte for a Unicode character, or -1 when code page 437 has none for it.
/// ASCII (below 80h) maps to itself.
int UnicodeToCp437(char32_t ch);

/// Appends the UTF-8 form of ch (a valid scalar value) to out.
void AppendUtf8(std::string& out, char32_t ch);

/// CP437 text as UTF-8, byte for character.
std::string Cp437ToUtf8(std::string_view text);

/// The next character of UTF-8 text at i, or -1 for a malformed sequence
/// (i is then left where it was).
long NextUtf8(std::string_view text, std::size_t& i);

/// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsValidUtf8(std::string_view bytes);
