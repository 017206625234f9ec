#include "qwk/packet_charset.h"

#include <algorithm>
#include <array>

#include "base/ascii_case.h"
#include "base/cp437.h"
#include "platform/text_iconv.h"

namespace {

constexpr uint8_t kQwkLineEnd = 0xE3;

// Latin letters U+00C0 to U+017F as their base letter, for those CP437 lacks;
// '?' where a letter needs more than one (those are in kSpelled) or is in CP437.
constexpr std::string_view kBaseLetters =
    "AAAAAA?CEEEEIIIIDNOOOOOxOUUUUY??"
    "aaaaaa?ceeeeiiiidnooooo?ouuuuy?y"
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGg"
    "GgGgHhHhIiIiIiIiIi??JjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOoOo??RrRrRrSsSsSs"
    "SsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
constexpr char32_t kBaseLettersFrom = 0x00C0;

struct Spelling {
  char32_t ch;
  std::string_view text;
};

// Sorted by character. Typographic punctuation, symbols and ligatures that
// mail and news use and CP437 lacks, and the few characters CP437 has only in
// a place a reader cannot show (its control-byte glyphs, and pi at E3h).
constexpr Spelling kSpelled[] = {
    {0x00A6, "|"},    {0x00A8, "\""},  {0x00A9, "(C)"},  {0x00AD, "-"},   {0x00AE, "(R)"},
    {0x00AF, "-"},    {0x00B3, "3"},   {0x00B4, "'"},    {0x00B8, ","},   {0x00B9, "1"},
    {0x00BE, "3/4"},  {0x00DE, "Th"},  {0x00FE, "th"},   {0x0132, "IJ"},  {0x0133, "ij"},
    {0x0152, "OE"},   {0x0153, "oe"},  {0x02C6, "^"},    {0x02DC, "~"},   {0x03C0, "pi"},
    {0x2002, " "},    {0x2003, " "},   {0x2009, " "},    {0x200B, ""},    {0x2010, "-"},
    {0x2011, "-"},    {0x2012, "-"},   {0x2013, "-"},    {0x2014, "-"},   {0x2015, "-"},
    {0x2018, "'"},    {0x2019, "'"},   {0x201A, "'"},    {0x201B, "'"},   {0x201C, "\""},
    {0x201D, "\""},   {0x201E, "\""},  {0x201F, "\""},   {0x2020, "+"},   {0x2022, "*"},
    {0x2026, "..."},  {0x2030, "%."},  {0x2032, "'"},    {0x2033, "\""},  {0x2039, "<"},
    {0x203A, ">"},    {0x2044, "/"},   {0x20AC, "EUR"},  {0x2122, "(TM)"}, {0x2190, "<-"},
    {0x2192, "->"},   {0x2212, "-"},   {0x2215, "/"},    {0x2217, "*"},   {0x2260, "!="},
    {0xFEFF, ""},     {0xFFFD, "?"},
};

const Spelling* FindSpelling(char32_t ch) {
  auto it = std::lower_bound(std::begin(kSpelled), std::end(kSpelled), ch,
                             [](const Spelling& s, char32_t c) { return s.ch < c; });
  return it != std::end(kSpelled) && it->ch == ch ? it : nullptr;
}

void AppendLatin1AsUtf8(std::string& out, std::string_view bytes) {
  for (char c : bytes) AppendUtf8(out, static_cast<uint8_t>(c));
}

}  // namespace

namespace {

bool IsAscii(std::string_view bytes) {
  for (char c : bytes) {
    if (static_cast<uint8_t>(c) >= 0x80) return false;
  }
  return true;
}

// UTF-7 is the one set mail declares whose ASCII bytes are not ASCII text.
bool ReadsAsciiAsAscii(std::string_view declared) { return !StartsFolded(declared, "UTF-7"); }

bool IsUtf8Name(std::string_view declared) { return EqualFolded(declared, "UTF-8") || EqualFolded(declared, "UTF8"); }

}  // namespace

std::string TextToUtf8(std::string_view bytes, std::string_view declared) {
  // Most text is ASCII, which reads the same in every set mail declares but
  // one, and much of the rest is UTF-8: neither needs the C library.
  if (IsAscii(bytes) && ReadsAsciiAsAscii(declared)) return std::string(bytes);
  std::string out;
  if (!declared.empty() && !IsUtf8Name(declared) && ConvertToUtf8(declared, bytes, out)) return out;
  if (IsValidUtf8(bytes)) return std::string(bytes);
  out.clear();
  AppendLatin1AsUtf8(out, bytes);
  return out;
}

void AppendAsCp437(std::string& out, std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    long decoded = NextUtf8(utf8, i);
    if (decoded < 0) {  // cannot happen for text from TextToUtf8; one '?' per bad byte
      out += '?';
      ++i;
      continue;
    }
    const char32_t ch = static_cast<char32_t>(decoded);
    if (ch < 0x80) {
      // The rest of an ASCII run goes across in one piece.
      std::size_t run = i;
      while (run < utf8.size() && static_cast<uint8_t>(utf8[run]) < 0x80) ++run;
      out += static_cast<char>(ch);
      out.append(utf8.data() + i, run - i);
      i = run;
      continue;
    }
    if (const Spelling* spelled = FindSpelling(ch)) {
      out += spelled->text;
      continue;
    }
    int byte = UnicodeToCp437(ch);
    if (byte >= 0x80 && byte != kQwkLineEnd) {
      out += static_cast<char>(byte);
      continue;
    }
    if (ch >= kBaseLettersFrom && ch - kBaseLettersFrom < kBaseLetters.size()) {
      out += kBaseLetters[ch - kBaseLettersFrom];
      continue;
    }
    out += '?';
  }
}

std::string TextToCp437(std::string_view bytes, std::string_view declared) {
  std::string out;
  out.reserve(bytes.size());
  AppendAsCp437(out, TextToUtf8(bytes, declared));
  return out;
}
