#include "qwk/qwk_message.h"

#include <cstring>

#include "base/byte_fields.h"
#include "base/door_session.h"
#include "base/reply_receipts.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "qwk/headers_file.h"
#include "qwk/message_text.h"
#include "qwk/packet_files.h"
#include "qwk/packet_state.h"
#include "qwk/packet_text.h"

namespace {

using namespace qwk_header;

enum Keyword { kPathWord, kFromWord, kSubjectWord, kDateWord, kKeywordCount };
constexpr std::string_view kKeywords[kKeywordCount] = {"Path:", "From:", "Subject:", "Date:"};

// Keyword lines are looked at in pieces of this many characters at most.
constexpr std::size_t kLinePiece = 511;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsWordEnd(char c) { return IsBlank(c) || c == '\r' || c == '\n'; }

std::string_view UpToLineFeed(std::string_view text) {
  std::size_t lf = text.find('\n');
  return lf == std::string_view::npos ? text : text.substr(0, lf);
}

void PathRule(uint8_t* header, std::string_view line) {
  std::string_view author;
  std::size_t bang = line.rfind('!');
  if (bang != std::string_view::npos) {
    author = line.substr(bang + 1);
  } else {
    // A path of one name, a message that came straight from its author: that
    // name is the author.
    author = line.substr(line.find(kKeywords[kPathWord]) + kKeywords[kPathWord].size());
    while (!author.empty() && IsBlank(author.front())) author.remove_prefix(1);
    std::size_t end = 0;
    while (end < author.size() && !IsWordEnd(author[end])) ++end;
    author = author.substr(0, end);
  }
  char name[kFrom.length];
  std::string_view from = UpToLineFeed(author.substr(0, kFrom.length));
  for (std::size_t i = 0; i < from.size(); ++i) name[i] = FoldAscii(from[i]);
  PutField(header, kFrom, std::string_view(name, from.size()));
}

void FromRule(uint8_t* header, std::string_view line) {
  std::size_t mark = line.find('(');
  if (mark == std::string_view::npos) mark = line.find(' ');
  if (mark == std::string_view::npos) return;
  char name[kFromLineName];
  std::size_t n = 0;
  for (char c : line.substr(mark + 1, kFromLineName)) {
    if (c == '\n') break;
    if (c != ')') name[n++] = FoldAscii(c);
  }
  PutField(header, kFrom, std::string_view(name, n));
}

void SubjectRule(uint8_t* header, std::string_view line) {
  std::size_t start = line.find(':') + 2;
  std::string_view subject = line.substr(start < line.size() ? start : line.size(), kSubject.length);
  PutField(header, kSubject, UpToLineFeed(subject));
}

void DateRule(uint8_t* header, std::string_view line) {
  std::string date, time;
  ConvertMessageDate(line, date, time);
  PutField(header, kDate, date);
  PutField(header, kTime, time);
}

void ScanKeywords(uint8_t* header, MessageText& text) {
  bool done[kKeywordCount] = {};
  int left = kKeywordCount;
  char piece[kLinePiece + 1];
  for (std::size_t length; left > 0 && (length = ReadTextLine(text, piece, sizeof piece)) > 0;) {
    // A NUL byte ends the line as the keyword rules see it.
    if (const void* nul = std::memchr(piece, 0, length)) length = static_cast<std::size_t>(static_cast<const char*>(nul) - piece);
    std::string_view line(piece, length);
    // Every keyword ends in a colon: only a word (a run between blanks and
    // line ends) whose last character is one can be a keyword, and the words
    // are met in their order along the line as a walk over every word meets
    // them.
    for (std::size_t colon = 0; (colon = line.find(':', colon)) != std::string_view::npos; ++colon) {
      if (colon + 1 < line.size() && !IsWordEnd(line[colon + 1])) continue;
      std::size_t start = colon;
      while (start > 0 && !IsWordEnd(line[start - 1])) --start;
      std::string_view word = line.substr(start, colon + 1 - start);
      for (int k = 0; k < kKeywordCount; ++k) {
        if (done[k] || word != kKeywords[k]) continue;
        done[k] = true;
        --left;
        if (k == kPathWord) PathRule(header, line);
        if (k == kFromWord) FromRule(header, line);
        if (k == kSubjectWord) SubjectRule(header, line);
        if (k == kDateWord) DateRule(header, line);
      }
    }
  }
}

// The date line's tokens, each ended by a blank or by one of the given stops.
struct DateTokens {
  std::string_view rest;

  std::string_view Take(std::string_view stops) {
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    std::size_t end = 0;
    while (end < rest.size() && !IsWordEnd(rest[end]) && stops.find(rest[end]) == std::string_view::npos) ++end;
    std::string_view token = rest.substr(0, end);
    rest.remove_prefix(end < rest.size() && rest[end] != '\n' ? end + 1 : end);
    return token;
  }
};

// The leading digits of a token; -1 when it has none (a missing token).
int TokenNumber(std::string_view token) {
  int value = -1;
  for (char c : token) {
    if (c < '0' || c > '9') break;
    value = (value < 0 ? 0 : value * 10) + (c - '0');
    if (value > 9999) break;
  }
  return value;
}

int MonthNumber(std::string_view token) {
  static constexpr std::string_view kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  if (token.size() < 3) return -1;
  const char name[3] = {FoldAscii(token[0]), FoldAscii(token[1]), FoldAscii(token[2])};
  for (int m = 0; m < 12; ++m) {
    if (std::string_view(name, 3) == kMonths[m]) return m + 1;
  }
  return -1;
}

int InRangeOr(int value, int low, int high, int fallback) {
  return value >= low && value <= high ? value : fallback;
}

}  // namespace

void ConvertMessageDate(std::string_view line, std::string& date, std::string& time) {
  std::size_t keyword = line.find(kKeywords[kDateWord]);
  std::size_t start = keyword == std::string_view::npos ? std::min<std::size_t>(6, line.size())
                                                         : keyword + kKeywords[kDateWord].size();
  DateTokens tokens{line.substr(start)};
  // The comma ends a weekday in front of the date; one further on (in a zone
  // comment) is no reason to skip the date itself.
  std::size_t comma = tokens.rest.find(',');
  if (comma != std::string_view::npos && tokens.rest.substr(0, comma).find_first_of("0123456789") == std::string_view::npos) {
    tokens.rest.remove_prefix(comma + 1);
  }
  int day = TokenNumber(tokens.Take(""));
  int month = MonthNumber(tokens.Take(""));
  int year = TokenNumber(tokens.Take(""));
  int hour = TokenNumber(tokens.Take(":"));
  int minute = TokenNumber(tokens.Take(":"));
  // Only a token that is missing or cannot be a date gets a stand-in; a real
  // 00:30 stays 00:30 and the year 2000 (or 00) stays 00. Four-digit years
  // keep their last two digits. Readers reject a month 13, so an unknown
  // month name reads as January.
  day = InRangeOr(day, 1, 31, 1);
  month = InRangeOr(month, 1, 12, 1);
  year = year < 0 ? 80 : year % 100;
  hour = InRangeOr(hour, 0, 23, 1);
  minute = InRangeOr(minute, 0, 59, 0);
  // Every number is from 0 to 99 by now: two digits each, as "%02i" gives them.
  auto two = [](char* at, int value) {
    at[0] = static_cast<char>('0' + value / 10);
    at[1] = static_cast<char>('0' + value % 10);
  };
  char text[8] = {0, 0, '-', 0, 0, '-', 0, 0};
  two(text, month);
  two(text + 3, day);
  two(text + 6, year);
  date.assign(text, sizeof text);
  text[2] = ':';
  two(text, hour);
  two(text + 3, minute);
  time.assign(text, 5);
}

namespace {

// Fills the header buffer from the message opened as the current text, for
// the message whose number text is Session.MessageName.
void FillMessageHeader() {
  uint8_t* header = QwkHeaderBuffer();
  const ScanRecord& area = Session.Area;
  const bool email = area.Number == ScanRecord::kEmailArea;
  header[kStatus.offset] = email ? '*' : ' ';
  std::memset(header + kMessageNumber.offset, ' ', kFrom.offset - kMessageNumber.offset);
  PutField(header, kTo, email ? FoldAscii(Session.UserId.view()) : std::string("ALL"));
  std::memset(header + kFrom.offset, ' ', kActiveFlag.offset - kFrom.offset);
  header[kActiveFlag.offset] = kActive;
  std::memset(header + kConferenceNumber.offset, ' ', kSize - kConferenceNumber.offset);
  PutField(header, kMessageNumber, Session.MessageName.view());

  MessageText& text = CurrentMessageText();
  PrepareMessageText(text);
  NoteMessageThread(header, std::string_view(reinterpret_cast<const char*>(text.RunStart()), text.len - text.pos));
  ScanKeywords(header, text);
  FinishMessageText(text);
  // A text longer than its first piece stays open: its copy starts again
  // from that piece in memory and reads on from where the scan's read ended.
  CloseMessageText(text, true);
}

// The receipt's number in the email area: no email file has it.
constexpr char kReceiptNumber[] = "0";

}  // namespace

const std::string& BuildMessageHeader() {
  MessageText& text = CurrentMessageText();
  OpenMessageText(text, Session.MessageName.view());
  FillMessageHeader();
  return text.path;
}

void WriteReceiptMessage() {
  const std::string path = ReceiptsPath();
  if (Session.Receipts == 0 || path.empty() || !DosExists(path)) return;
  const auto number = Session.MessageName;
  Session.MessageName = kReceiptNumber;
  OpenFileText(CurrentMessageText(), path);
  FillMessageHeader();
  WriteMessageBody(path);
  Session.MessageName = number;
  PacketWriter.ReceiptPacked = true;
}

void ForgetSentReceipt() {
  if (PacketWriter.ReceiptPacked) DosRemove(ReceiptsPath());
  PacketWriter.ReceiptPacked = false;
}

void WriteQwkMessage() { WriteMessageBody(BuildMessageHeader()); }
