#include "qwk/packet_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/door_session.h"
#include "qwk/message_text.h"
#include "qwk/mime_body.h"
#include "qwk/packet_files.h"
#include "qwk/packet_state.h"
#include "qwk/qwk_message.h"

namespace {

// The rest of the text from where it stands, as Next gives it (LF line ends):
// the runs between line ends are copied whole, piece by piece, and only the
// line ends (CR LF as LF) and Ctrl-Z, the end, go through Next.
std::string TakeRest(MessageText& text) {
  std::string all;
  if (text.whole) all.reserve(text.len - text.pos);
  for (;;) {
    if (std::size_t run = text.PlainRun(SIZE_MAX)) {
      all.append(reinterpret_cast<const char*>(text.RunStart()), run);
      text.Skip(run);
      continue;
    }
    int c = text.Next();
    if (c < 0) break;
    all += static_cast<char>(c);
  }
  return all;
}

// The text is from now on these bytes, held whole; the file is closed.
void HoldText(MessageText& text, const std::string& bytes) {
  CloseMessageText(text);
  // The read buffer is kept (and only ever grown), so the next message's open
  // finds it the size it wants.
  if (text.bytes.size() < bytes.size()) text.bytes.resize(bytes.size());
  std::copy(bytes.begin(), bytes.end(), text.bytes.begin());
  text.pos = 0;
  text.len = bytes.size();
  text.ForgetStops();
  text.whole = true;
  text.at_end = false;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The From and Subject a reader should see in full, found in the header lines
// the same way the header scan reads them: the name in brackets or after the
// address of a "From:" line, else the last name of the "Path:" line; the
// subject after "Subject: ".
struct FullFields {
  std::string from, subject;
};

FullFields FindFullFields(std::string_view message) {
  FullFields fields;
  bool from_seen = false, path_seen = false, subject_seen = false;
  std::size_t at = 0;
  while (at < message.size()) {
    std::size_t lf = message.find('\n', at);
    std::string_view line = message.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
    at = lf == std::string_view::npos ? message.size() : lf + 1;
    if (line.empty()) break;
    if (!from_seen && line.starts_with("From:")) {
      from_seen = true;
      std::size_t mark = line.find('(');
      if (mark == std::string_view::npos) mark = line.find(' ');
      if (mark == std::string_view::npos) continue;
      fields.from.clear();
      for (char c : line.substr(mark + 1)) {
        if (c != ')') fields.from += c;
      }
    } else if (!path_seen && line.starts_with("Path:")) {
      path_seen = true;
      std::size_t bang = line.rfind('!');
      std::string_view author = line.substr(bang == std::string_view::npos ? 5 : bang + 1);
      while (!author.empty() && IsBlank(author.front())) author.remove_prefix(1);
      if (bang == std::string_view::npos) author = author.substr(0, author.find_first_of(" \t"));
      fields.from = author;
    } else if (!subject_seen && line.starts_with("Subject:")) {
      subject_seen = true;
      fields.subject = line.size() > 9 ? line.substr(9) : std::string_view();
    }
  }
  while (!fields.from.empty() && IsBlank(fields.from.back())) fields.from.pop_back();
  while (!fields.subject.empty() && IsBlank(fields.subject.back())) fields.subject.pop_back();
  return fields;
}

// What the header keeps of each field: the From rule's name, the Subject field.
constexpr std::size_t kHeaderFrom = qwk_header::kFromLineName, kHeaderSubject = qwk_header::kSubject.length;

// The small letters of code page 437 that have a capital in it, and those
// capitals, in the same order.
constexpr std::string_view kCp437Small = "\x81\x82\x84\x86\x87\x91\x94\xA4";
constexpr std::string_view kCp437Capital = "\x9A\x90\x8E\x8F\x80\x92\x99\xA5";
static_assert(kCp437Small.size() == kCp437Capital.size());

void FoldHeaderFrom() {
  uint8_t* from = QwkHeaderBuffer() + qwk_header::kFrom.offset;
  for (std::size_t i = 0; i < qwk_header::kFrom.length; ++i) {
    if (from[i] < 0x80) continue;  // every small letter with a capital is above ASCII
    std::size_t at = kCp437Small.find(static_cast<char>(from[i]));
    if (at != std::string_view::npos) from[i] = static_cast<uint8_t>(kCp437Capital[at]);
  }
}

// A news server's spool may hold an article as it goes over the wire (INN's
// "wireformat"): CR LF line ends, every line that begins with "." given one
// more, and a line holding "." alone at the end. Only a text whose first line
// ends in CR LF is looked at further.
bool MayBeWireFormat(const MessageText& text) {
  std::string_view first(reinterpret_cast<const char*>(text.RunStart()), text.len - text.pos);
  std::size_t lf = first.find('\n');
  return lf != std::string_view::npos && lf > 0 && first[lf - 1] == '\r';
}

// A reader ends a line at E3h, and a control byte (a line feed among them)
// has no place in a header: neither may come from an article into a header
// value, where it could end a QWKE line and begin a forged one.
bool BreaksHeaderLine(unsigned char c) { return c == 0xE3 || c < 0x20 || c == 0x7F; }

std::string PacketHeaderValue(std::string_view value) {
  std::string out(value);
  for (char& c : out) {
    if (BreaksHeaderLine(static_cast<unsigned char>(c))) c = ' ';
  }
  return out;
}

// The article's own header lines head the text, where a reader of QWKE lines
// looks for its lines too: the same bytes go in them, up to the blank line
// (a tab, which folds a header line, stays). True when any was blanked.
bool BlankHeaderBlockBreaks(std::string& message) {
  bool changed = false;
  if (!message.empty() && message[0] == '\n') return false;  // no header lines
  for (std::size_t at = 0; at < message.size(); ++at) {
    auto c = static_cast<unsigned char>(message[at]);
    if (c == '\n') {
      if (at + 1 < message.size() && message[at + 1] == '\n') break;
      continue;
    }
    if (c != '\t' && BreaksHeaderLine(c)) {
      message[at] = ' ';
      changed = true;
    }
  }
  return changed;
}

void BlankHeaderBreaks() {
  // To, From and Subject lie side by side: one pass over the three.
  static_assert(qwk_header::kTo.offset + qwk_header::kTo.length == qwk_header::kFrom.offset &&
                qwk_header::kFrom.offset + qwk_header::kFrom.length == qwk_header::kSubject.offset);
  uint8_t* bytes = QwkHeaderBuffer() + qwk_header::kTo.offset;
  for (std::size_t i = 0; i < qwk_header::kSubject.offset + qwk_header::kSubject.length - qwk_header::kTo.offset; ++i) {
    bytes[i] = BreaksHeaderLine(bytes[i]) ? static_cast<uint8_t>(' ') : bytes[i];
  }
}

}  // namespace

bool UndoWireFormat(std::string& text) {
  // As the text reader gives it: CR LF already read as LF.
  if (text != ".\n" && !text.ends_with("\n.\n")) return false;
  text.resize(text.size() - 2);
  std::string plain;
  plain.reserve(text.size());
  bool line_start = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool added = line_start && text[i] == '.' && i + 1 < text.size() && text[i + 1] == '.';
    line_start = text[i] == '\n';
    if (added) continue;
    plain += text[i];
  }
  text.swap(plain);
  return true;
}

void PrepareMessageText(MessageText& text) {
  const bool cp437 = Session.PacketCharset == kPacketCharsetCp437;
  if (!cp437 && !MayBeWireFormat(text)) return;
  std::string all = TakeRest(text);
  const bool wire = UndoWireFormat(all);
  if (cp437) {
    HoldText(text, MessageAsCp437(all));
  } else if (wire) {
    HoldText(text, all);
  } else {
    RewindMessageText(text);  // the stored bytes go into the records as they are
  }
}

bool ConvertMessageFile(std::string_view name, std::string& dos_text) {
  if (Session.PacketCharset != kPacketCharsetCp437) return false;
  MessageText& text = PacketWriter.ConvertedText;
  OpenMessageText(text, name);
  std::string rest = TakeRest(text);
  CloseMessageText(text);
  UndoWireFormat(rest);
  std::string converted = MessageAsCp437(rest);
  dos_text.clear();
  dos_text.reserve(converted.size() + converted.size() / 32);
  for (char c : converted) {
    if (c == '\n') dos_text += '\r';
    dos_text += c;
  }
  return true;
}

void FinishMessageText(MessageText& text) {
  if (Session.PacketCharset == kPacketCharsetCp437) FoldHeaderFrom();
  BlankHeaderBreaks();
  if (Session.LongHeaders == 0) return;
  RewindMessageText(text);
  std::string message = TakeRest(text);
  const bool blanked = BlankHeaderBlockBreaks(message);
  FullFields full = FindFullFields(message);
  std::string lines;
  if (full.from.size() > kHeaderFrom) lines += "From: " + PacketHeaderValue(full.from) + "\n";
  if (full.subject.size() > kHeaderSubject) lines += "Subject: " + PacketHeaderValue(full.subject) + "\n";
  if (lines.empty()) {
    if (blanked) HoldText(text, message);
    return;
  }
  HoldText(text, lines + "\n" + message);
}
