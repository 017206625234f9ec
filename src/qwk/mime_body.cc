#include "qwk/mime_body.h"

#include <cstdio>
#include <vector>

#include "base/ascii_case.h"
#include "base/text_trim.h"
#include "qwk/packet_charset.h"

namespace {

struct Field {
  std::string_view name;  // before the colon; empty for a line that is no field
  std::string value;      // after the colon and its blanks, continuation lines joined
};

struct Entity {
  std::vector<Field> fields;
  std::string_view body;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A line made of header text (a field, a part's type and name) stays one
// line: line ends, tabs and other control bytes in it become blanks.
void BlankControls(std::string& line) {
  for (char& c : line) {
    if (static_cast<uint8_t>(c) < 0x20) c = ' ';
  }
}

// Header lines may still carry their CR.
std::string_view Trim(std::string_view text) { return TrimAround(text, " \t\r"); }

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

// The header lines up to the first empty line, and the body after it. Text
// without an empty line is all header.
Entity ParseEntity(std::string_view text) {
  Entity entity;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t lf = text.find('\n', at);
    std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(at, end - at);
    at = lf == std::string_view::npos ? text.size() : lf + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      entity.body = text.substr(at);
      return entity;
    }
    if (IsBlank(line.front()) && !entity.fields.empty()) {
      entity.fields.back().value += ' ';
      entity.fields.back().value += Trim(line);
      continue;
    }
    std::size_t colon = line.find(':');
    bool named = colon != std::string_view::npos && colon > 0 &&
                 line.substr(0, colon).find_first_of(" \t") == std::string_view::npos;
    if (named) {
      entity.fields.push_back({line.substr(0, colon), std::string(Trim(line.substr(colon + 1)))});
    } else {
      entity.fields.push_back({std::string_view(), std::string(line)});
    }
  }
  return entity;
}

const std::string* FieldValue(const Entity& entity, std::string_view name) {
  for (const Field& field : entity.fields) {
    if (EqualFolded(field.name, name)) return &field.value;
  }
  return nullptr;
}

// "type/subtype", lower case, of a Content-Type value.
std::string MediaType(const std::string* value) {
  if (value == nullptr) return "text/plain";
  std::string_view text(*value);
  return Lower(Trim(text.substr(0, text.find(';'))));
}

// A parameter (charset=, boundary=, name=) of a structured field value.
std::string Parameter(const std::string* value, std::string_view name) {
  if (value == nullptr) return std::string();
  std::string_view text(*value);
  std::size_t at = text.find(';');
  while (at != std::string_view::npos && at < text.size()) {
    std::size_t start = at + 1;
    while (start < text.size() && IsBlank(text[start])) ++start;
    std::size_t eq = text.find('=', start);
    if (eq == std::string_view::npos) break;
    std::string_view key = Trim(text.substr(start, eq - start));
    std::string parameter;
    std::size_t next = eq + 1;
    if (next < text.size() && text[next] == '"') {
      ++next;
      while (next < text.size() && text[next] != '"') {
        if (text[next] == '\\' && next + 1 < text.size()) ++next;
        parameter += text[next++];
      }
      next = text.find(';', next);
    } else {
      std::size_t end = text.find(';', next);
      parameter = Trim(text.substr(next, end == std::string_view::npos ? std::string_view::npos : end - next));
      next = end;
    }
    if (EqualFolded(key, name)) return parameter;
    at = next;
  }
  return std::string();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Quoted-printable; in an encoded word ('Q') an underscore is a space.
std::string DecodeQuoted(std::string_view text, bool in_word) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '_' && in_word) {
      out += ' ';
    } else if (c != '=') {
      out += c;
    } else if (i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      // A soft line break: "=" and blanks before the line end join two lines.
      std::size_t j = i + 1;
      while (j < text.size() && (IsBlank(text[j]) || text[j] == '\r')) ++j;
      if (j < text.size() && text[j] == '\n') {
        i = j;
      } else if (j >= text.size()) {
        i = j;
      } else {
        out += c;
      }
    }
  }
  return out;
}

// The bytes of a decoded text part ready for the packet: CR LF as LF, and no
// byte left that would end a message text early (Ctrl-Z, NUL).
std::string AsTextLines(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    out += c == 0x1A || c == '\0' ? '?' : c;
  }
  return out;
}

// The Content-Transfer-Encoding, lower case; empty when there is none.
std::string TransferEncoding(const Entity& entity) {
  const std::string* value = FieldValue(entity, "Content-Transfer-Encoding");
  return value == nullptr ? std::string() : Lower(Trim(*value));
}

std::string DecodeContent(const Entity& entity) {
  std::string encoding = TransferEncoding(entity);
  if (encoding == "quoted-printable") return DecodeQuotedPrintable(entity.body);
  if (encoding == "base64") return DecodeBase64(entity.body);
  return std::string(entity.body);
}

std::string PartName(const Entity& entity, std::string_view charset) {
  std::string name = Parameter(FieldValue(entity, "Content-Disposition"), "filename");
  if (name.empty()) name = Parameter(FieldValue(entity, "Content-Type"), "name");
  return name.empty() ? name : DecodeHeaderValue(name, charset);
}

void AppendPartLine(const Entity& entity, std::string_view type, std::string_view charset, std::string& out) {
  std::string line = "[Part left out: " + std::string(type);
  std::string name = PartName(entity, charset);
  if (!name.empty()) line += " \"" + name + "\"";
  char size[48];
  std::snprintf(size, sizeof size, ", %zu bytes]", DecodeContent(entity).size());
  line += size;
  BlankControls(line);
  AppendAsCp437(out, line);
  out += '\n';
}

// Multiparts nest this deep at most (mail nests two or three); one deeper is
// a part left out, so that no message can run the walk out of stack.
constexpr int kNestingLimit = 16;

// Appends what a reader sees of one entity: the first text/plain part met
// (depth first) as text, every other leaf part as one line.
void AppendEntityBody(const Entity& entity, std::string_view charset, bool& shown, std::string& out, int depth) {
  const std::string* content_type = FieldValue(entity, "Content-Type");
  std::string type = MediaType(content_type);
  std::string own_charset = Parameter(content_type, "charset");
  if (!own_charset.empty()) charset = own_charset;
  std::string boundary = Parameter(content_type, "boundary");
  if (type.starts_with("multipart/") && !boundary.empty() && depth < kNestingLimit) {
    const std::string delimiter = "--" + boundary;
    std::string_view body = entity.body;
    std::size_t at = 0;
    std::size_t part_start = std::string_view::npos;
    while (at <= body.size()) {
      std::size_t lf = body.find('\n', at);
      std::size_t end = lf == std::string_view::npos ? body.size() : lf;
      std::string_view line = Trim(body.substr(at, end - at));
      if (line.starts_with(delimiter)) {
        if (part_start != std::string_view::npos) {
          // The line end before a delimiter belongs to the delimiter.
          std::size_t part_end = at > part_start ? at - 1 : part_start;
          AppendEntityBody(ParseEntity(body.substr(part_start, part_end - part_start)), charset, shown, out,
                           depth + 1);
        }
        if (line.substr(delimiter.size()).starts_with("--")) return;
        part_start = lf == std::string_view::npos ? body.size() : lf + 1;
      }
      if (lf == std::string_view::npos) break;
      at = lf + 1;
    }
    if (part_start != std::string_view::npos && part_start < body.size()) {
      AppendEntityBody(ParseEntity(body.substr(part_start)), charset, shown, out, depth + 1);
    }
    return;
  }
  if (type == "text/plain" && !shown) {
    shown = true;
    AppendAsCp437(out, TextToUtf8(AsTextLines(DecodeContent(entity)), charset));
    if (!out.empty() && out.back() != '\n') out += '\n';
    return;
  }
  AppendPartLine(entity, type, charset, out);
}

bool IsMimeField(std::string_view name) {
  return EqualFolded(name, "MIME-Version") || EqualFolded(name, "Content-Type") ||
         EqualFolded(name, "Content-Transfer-Encoding");
}

// True when the message is plain ASCII text as it stands, which every
// character set reads the same and no decoding changes.
bool IsPlainAscii(std::string_view message, const Entity& entity) {
  for (char c : message) {
    if (static_cast<uint8_t>(c) >= 0x80) return false;
  }
  for (const Field& field : entity.fields) {
    if (field.value.find("=?") != std::string::npos) return false;
  }
  std::string encoding = TransferEncoding(entity);
  return MediaType(FieldValue(entity, "Content-Type")) == "text/plain" && encoding != "quoted-printable" &&
         encoding != "base64";
}

}  // namespace

std::string DecodeQuotedPrintable(std::string_view text) { return DecodeQuoted(text, false); }

std::string DecodeBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 4);
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int value = c >= 'A' && c <= 'Z'   ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '+'             ? 62
                : c == '/'             ? 63
                                       : -1;
    if (c == '=') break;
    if (value < 0) continue;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    if (++count == 4) {
      out += static_cast<char>((bits >> 16) & 0xFF);
      out += static_cast<char>((bits >> 8) & 0xFF);
      out += static_cast<char>(bits & 0xFF);
      bits = 0;
      count = 0;
    }
  }
  if (count == 2) out += static_cast<char>((bits >> 4) & 0xFF);
  if (count == 3) {
    out += static_cast<char>((bits >> 10) & 0xFF);
    out += static_cast<char>((bits >> 2) & 0xFF);
  }
  return out;
}

std::string DecodeHeaderValue(std::string_view value, std::string_view charset) {
  std::string out;
  std::size_t i = 0;
  bool after_word = false;
  while (i < value.size()) {
    std::size_t start = value.find("=?", i);
    // "=?" charset "?" B or Q "?" text "?=", with no blank inside.
    std::size_t q1 = start == std::string_view::npos ? start : value.find('?', start + 2);
    std::size_t q2 = q1 == std::string_view::npos ? q1 : value.find('?', q1 + 1);
    std::size_t close = q2 == std::string_view::npos ? q2 : value.find("?=", q2 + 1);
    bool word = close != std::string_view::npos && q2 == q1 + 2 &&
                value.substr(start, close - start).find_first_of(" \t") == std::string_view::npos;
    if (!word) {
      std::size_t stop = start == std::string_view::npos ? value.size() : start + 2;
      out += TextToUtf8(value.substr(i, stop - i), charset);
      i = stop;
      after_word = false;
      continue;
    }
    std::string_view between = value.substr(i, start - i);
    // Blanks between two encoded words are not part of the text.
    if (!after_word || between.find_first_not_of(" \t") != std::string_view::npos) {
      out += TextToUtf8(between, charset);
    }
    std::string_view word_charset = value.substr(start + 2, q1 - start - 2);
    word_charset = word_charset.substr(0, word_charset.find('*'));  // RFC 2231 language
    char encoding = FoldAscii(value[q1 + 1]);
    std::string_view encoded = value.substr(q2 + 1, close - q2 - 1);
    std::string bytes = encoding == 'B' ? DecodeBase64(encoded) : DecodeQuoted(encoded, true);
    out += TextToUtf8(bytes, word_charset);
    i = close + 2;
    after_word = true;
  }
  return out;
}

std::string MessageAsCp437(std::string_view message) {
  Entity entity = ParseEntity(message);
  if (IsPlainAscii(message, entity)) return std::string(message);
  std::string charset = Parameter(FieldValue(entity, "Content-Type"), "charset");
  std::string out;
  out.reserve(message.size());
  for (const Field& field : entity.fields) {
    if (IsMimeField(field.name)) continue;
    std::string line;
    if (!field.name.empty()) {
      line += field.name;
      line += ": ";
    }
    line += DecodeHeaderValue(field.value, charset);
    BlankControls(line);
    AppendAsCp437(out, line);
    out += '\n';
  }
  if (entity.body.data() == nullptr) return out;
  out += '\n';
  bool shown = false;
  AppendEntityBody(entity, charset, shown, out, 0);
  return out;
}
