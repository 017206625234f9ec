/*
 * Maps each configuration name to a function that stores its value in the session, together with
 * the texts that describe the setting. A line's key is looked up with FindSetting, and the row's
 * Take then parses the value through the readers at the end and writes one DoorSession field. None
 * of the readers reports an error: unusable input turns into zero, a fallback or the other choice,
 * depending on the kind of setting. The table is constant, so the only state changed is the
 * session passed in.
 */
#include "session/setting_table.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>

#include "base/ascii_case.h"
#include "base/text_trim.h"

namespace {

// A plain range test, because the library's isdigit depends on the locale and is undefined for
// negative char values.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The rows' readers: text as written, a word, a count.
template <auto Field>
void TakeText(DoorSession& s, std::string_view value) {
  // The field is a template argument, not a parameter, so each instantiation is an ordinary
  // function whose address fits the row's Take pointer.
  s.*Field = value;
}
template <auto Field>
std::string_view ShowText(const DoorSession& s) {
  return (s.*Field).view();
}
template <auto Field>
void TakeCount(DoorSession& s, std::string_view value) {
  // The field's present value is the fallback, so a malformed count changes nothing: with 120 in
  // the field, "2m" leaves 120. After a good line, a later bad one for the same setting leaves the
  // good value standing.
  s.*Field = ReadSettingCount(value, s.*Field);
}
// A text setting keeps its value without the blanks around it (and a CR a
// DOS editor left at the line's end).
template <auto Field>
void TakeTrimmed(DoorSession& s, std::string_view value) {
  s.*Field = TrimEnd(TrimStart(value), " \t\r");
}
template <auto Field>
void TakeNumber(DoorSession& s, std::string_view value) {
  // Unlike a count, a malformed number doesn't keep the earlier value: "ten" stores 0.
  s.*Field = ReadSettingNumber(value);
}

constexpr std::string_view kNoDefault;

// A row with DebugLine 0 has a null Shown, so test DebugLine before calling it. The line numbers
// don't follow the row order (BBSsysop is 8, BBSphone after it 7), and 15 belongs to no row.
// Default is text for the reader and no Take uses it, so editing it doesn't change what a board
// runs with. The word settings test for one word and treat anything else as the other choice:
// LongHeaders is on only for "Yes", while HeadersFile is off only for "No".
const SettingRow kSettings[] = {
    {"BBSname", SettingForm::kText, "", TakeText<&DoorSession::BBSname>, 5, ShowText<&DoorSession::BBSname>, kNoDefault,
     "the board's name, written into every packet"},
    {"BBSlocation", SettingForm::kText, "", TakeText<&DoorSession::BBSlocation>, 6, ShowText<&DoorSession::BBSlocation>,
     kNoDefault, "the board's town, written into every packet"},
    {"BBSsysop", SettingForm::kText, "",
     [](DoorSession& s, std::string_view value) {
       // Assigning before appending keeps a repeated line from piling up suffixes: "Ann" gives
       // "Ann, Sysop" each time.
       s.BBSsysop = value;
       s.BBSsysop.Append(", Sysop");
     },
     8, ShowText<&DoorSession::BBSsysop>, kNoDefault, "the sysop's name (\", Sysop\" is added), written into every packet"},
    {"BBSphone", SettingForm::kText, "", TakeText<&DoorSession::BBSphone>, 7, ShowText<&DoorSession::BBSphone>, kNoDefault,
     "the board's telephone number, written into every packet"},
    {"BBSid", SettingForm::kText, "", [](DoorSession& s, std::string_view value) { s.BBSid = value.substr(0, 9); }, 9,
     ShowText<&DoorSession::BBSid>, kNoDefault, "the packet's base name (BBSID.QWK, BBSID.REP); at most 8 letters or digits"},
    {"ScanDir", SettingForm::kText, "", TakeText<&DoorSession::ScanDir>, 10, ShowText<&DoorSession::ScanDir>, kNoDefault,
     "where the work directory TScan (plus the node) is made"},
    {"MsgDir", SettingForm::kText, "", TakeText<&DoorSession::MsgDir>, 11, ShowText<&DoorSession::MsgDir>, kNoDefault,
     "where the work directory TMsgs (plus the node) is made"},
    {"CompDir", SettingForm::kText, "", TakeText<&DoorSession::CompDir>, 12, ShowText<&DoorSession::CompDir>, kNoDefault,
     "where the work directory TComp (plus the node) is made"},
    {"LocalQWKDir", SettingForm::kText, "", TakeText<&DoorSession::LocalQWKDir>, 13, ShowText<&DoorSession::LocalQWKDir>,
     kNoDefault, "where a local caller's packet is left and replies are fetched from"},
    {"LogFile", SettingForm::kText, "", TakeText<&DoorSession::LogFile>, 14, ShowText<&DoorSession::LogFile>, "TESSARY.LOG",
     "the activity log"},
    {"HelpFile", SettingForm::kText, "", TakeText<&DoorSession::HelpFile>, 0, nullptr, kNoDefault,
     "the text the menu's H shows"},
    {"MaxMsgsPer", SettingForm::kNumber, "", TakeNumber<&DoorSession::MaxMsgsPer>, 0, nullptr, "0",
     "most new messages packed from one area"},
    {"MaxMsgsTotal", SettingForm::kNumber, "", TakeNumber<&DoorSession::MaxMsgsTotal>, 0, nullptr, "0",
     "most messages packed in one download"},
    {"QWKwelcome", SettingForm::kText, "", TakeText<&DoorSession::QWKwelcome>, 16, ShowText<&DoorSession::QWKwelcome>,
     kNoDefault, "the welcome bulletin of a QWK packet"},
    {"QWKnews", SettingForm::kText, "", TakeText<&DoorSession::QWKnews>, 17, ShowText<&DoorSession::QWKnews>, kNoDefault,
     "the news bulletin of a QWK packet"},
    {"QWKbye", SettingForm::kText, "", TakeText<&DoorSession::QWKbye>, 18, ShowText<&DoorSession::QWKbye>, kNoDefault,
     "the goodbye bulletin of a QWK packet"},
    {"QWKfiles", SettingForm::kText, "", TakeText<&DoorSession::QWKfiles>, 19, ShowText<&DoorSession::QWKfiles>, kNoDefault,
     "the new-files bulletin of a QWK packet"},
    {"PacketCharset", SettingForm::kWord, "CP437",
     [](DoorSession& s, std::string_view value) { s.PacketCharset = SettingIs(value, "CP437") ? kPacketCharsetCp437 : 0; },
     0, nullptr, kNoDefault, "CP437: messages are decoded and converted to code page 437; unset, sent byte for byte"},
    {"LongHeaders", SettingForm::kWord, "Yes No",
     [](DoorSession& s, std::string_view value) { s.LongHeaders = SettingIs(value, "Yes") ? 1 : 0; }, 0, nullptr,
     "No", "Yes: a From or Subject too long for a QWK header is given in full as a QWKE line"},
    {"HeadersFile", SettingForm::kWord, "Yes No",
     [](DoorSession& s, std::string_view value) { s.HeadersFile = SettingIs(value, "No") ? 0 : 1; }, 0, nullptr,
     "Yes", "No: the QWK packet holds no HEADERS.DAT (each message's Message-ID, References and full fields)"},
    {"Receipts", SettingForm::kWord, "Yes No",
     [](DoorSession& s, std::string_view value) { s.Receipts = SettingIs(value, "No") ? 0 : 1; }, 0, nullptr,
     "Yes", "No: the caller's next QWK packet holds no message saying what became of each uploaded reply"},
    {"PersonalIndex", SettingForm::kWord, "Yes No",
     [](DoorSession& s, std::string_view value) { s.PersonalIndex = SettingIs(value, "Yes") ? 1 : 0; }, 0, nullptr,
     "No", "Yes: the QWK packet holds PERSONAL.NDX"},
    {"HandOff", SettingForm::kWord, "Unix Waffle",
     [](DoorSession& s, std::string_view value) { s.HandOffUnix = SettingIs(value, "Unix") ? 1 : 0; }, 0, nullptr,
     "Waffle", "Unix: replies go to the news and mail programs in the form Unix programs (INN, an MTA) take"},
    {"BoardDomain", SettingForm::kTrimmed, "",
     TakeTrimmed<&DoorSession::BoardDomain>, 0, nullptr,
     "the host name", "with HandOff=Unix, the domain of the Message-IDs"},
    {"DropFileUser", SettingForm::kWord, "Alias Name",
     [](DoorSession& s, std::string_view value) { s.DropFileUser = SettingIs(value, "Name") ? kDropFileUserName : 0; },
     0, nullptr, "Alias", "started from a drop file: Name keys the caller by its real name line, not its alias line"},
    {"ProgramGrace", SettingForm::kCount, "", TakeCount<&DoorSession::ProgramGrace>, 0, nullptr, "120",
     "seconds a child program may run past the caller's time left"},
    {"ReplyLimit", SettingForm::kCount, "", TakeCount<&DoorSession::ReplyLimit>, 0, nullptr, "4096",
     "kilobytes an uploaded reply, and what is unpacked from it, must stay below"},
    {"RefusedFiles", SettingForm::kCount, "", TakeCount<&DoorSession::RefusedFiles>, 0, nullptr, "50",
     "most refused replies one upload keeps in Refused"},
    {"RefusedLimit", SettingForm::kCount, "", TakeCount<&DoorSession::RefusedLimit>, 0, nullptr, "1024",
     "most kilobytes of refused replies one upload keeps in Refused"},
    {"RefusedUserFiles", SettingForm::kCount, "", TakeCount<&DoorSession::RefusedUserFiles>, 0, nullptr, "200",
     "most refused replies Refused holds for one caller, over all uploads"},
    {"RefusedUserLimit", SettingForm::kCount, "", TakeCount<&DoorSession::RefusedUserLimit>, 0, nullptr, "8192",
     "most kilobytes of refused replies Refused holds for one caller, over all uploads"},
    {"SystemLog", SettingForm::kWord, "Yes No",
     [](DoorSession& s, std::string_view value) { s.SystemLog = SettingIs(value, "No") ? 0 : 1; }, 0, nullptr, "Yes",
     "No: the log's lines are not also sent to the system log (syslog, ident tessary)"},
    {"NewsServer", SettingForm::kText, "",
     TakeTrimmed<&DoorSession::NewsServer>, 0, nullptr,
     "none", "nntp://host[:port] or nntps://host[:port]: the server \"nntp:\" areas are read from and news replies are posted to"},
    {"NewsCredentials", SettingForm::kText, "",
     TakeTrimmed<&DoorSession::NewsCredentials>, 0,
     nullptr, "none", "a file of the news server's user name and password (one line each), readable by the door's user alone"},
    {"NewsTrust", SettingForm::kText, "",
     TakeTrimmed<&DoorSession::NewsTrust>, 0, nullptr,
     "the system's store", "a PEM file of the authorities a TLS news server's certificate is checked by"},
    {"NewsTimeout", SettingForm::kCount, "", TakeCount<&DoorSession::NewsTimeout>, 0, nullptr, "30",
     "seconds each wait for the news server may last (never past the caller's time left)"},
    {"NewsPipeline", SettingForm::kCount, "", TakeCount<&DoorSession::NewsPipeline>, 0, nullptr, "16",
     "most articles asked of the news server before the first has come"},
    {"NewsConnections", SettingForm::kCount, "", TakeCount<&DoorSession::NewsConnections>, 0, nullptr, "1",
     "connections to the news server that articles are fetched over, 1 to 8"},
};

}  // namespace

// The span looks at a static array, so it and pointers to its rows stay valid for the whole run.
std::span<const SettingRow> SettingTable() { return kSettings; }

// Goes through the rows in order and returns the first match, so a second row of the same name
// would never be reached. The name is compared as passed, without trimming.
const SettingRow* FindSetting(std::string_view name) {
  for (const SettingRow& row : kSettings) {
    if (EqualFolded(row.Name, name)) return &row;
  }
  return nullptr;
}

bool SettingIs(std::string_view value, std::string_view word) {
  // Only the value is trimmed, so the word must be given without blanks; "yes\r" matches "Yes".
  return EqualFolded(TrimEnd(TrimStart(value), " \t\r"), word);
}

// Only the plain decimal form is a number here (blanks, sign, digits, point,
// exponent): strtod would also take hexadecimal, "inf" and "nan", and a limit
// of "nan" would silently stop every message from being taken.
float ReadSettingNumber(std::string_view value) {
  size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  // From here to the final i is the text handed to strtod: the sign is inside it, the leading
  // blanks are not.
  size_t start = i;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
  // Counts digits on both sides of the point together, so "5." and ".5" are numbers while "." and
  // "-" are not.
  size_t digits = 0;
  for (; i < value.size() && IsDigit(value[i]); ++i) ++digits;
  if (i < value.size() && value[i] == '.') {
    for (++i; i < value.size() && IsDigit(value[i]); ++i) ++digits;
  }
  if (digits == 0) return 0;
  if (i < value.size() && (value[i] == 'e' || value[i] == 'E')) {
    // A separate index looks ahead, and i moves only once a digit is found. An unfinished exponent
    // is thus left out: "5e+" reads as 5.
    size_t e = i + 1;
    if (e < value.size() && (value[e] == '+' || value[e] == '-')) ++e;
    if (e < value.size() && IsDigit(value[e])) {
      for (i = e; i < value.size() && IsDigit(value[i]); ++i) {
      }
    }
  }
  // strtod needs a terminated string, which a view doesn't promise. The cut also keeps it from
  // seeing what the scan refused: "0x10" is passed as "0", and "12abc" as "12".
  std::string number(value.substr(start, i - start));
  int saved_errno = errno;  // an overflowing value is no failure worth reporting
  double read = std::strtod(number.c_str(), nullptr);
  errno = saved_errno;
  // Converting a double outside float's range is undefined, so such values become infinity first.
  // "1e39" fits a double but not a float; "1e400" already comes back from strtod as infinity and
  // takes the same path.
  if (read > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (read < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(read);
}

int32_t ReadSettingCount(std::string_view value, int32_t fallback) {
  // The same ceiling holds for settings counted in seconds.
  constexpr int32_t kMost = 2 * 1024 * 1024;  // 2 GB in kilobytes
  // Seven digits reach at most 9999999, so the sum below can't overflow an int32_t. The test is on
  // length, not value: "00000030" gives the fallback too.
  if (value.empty() || value.size() > 7) return fallback;
  int32_t count = 0;
  for (char c : value) {
    // Nothing is trimmed here, so a blank, a sign or a carriage return anywhere gives the
    // fallback; "0" is a valid count and is returned as 0.
    if (c < '0' || c > '9') return fallback;
    count = count * 10 + (c - '0');
  }
  // Too large a value is lowered only when it has seven digits: "3000000" gives 2097152, but
  // "10000000" was already turned into the fallback above.
  return count > kMost ? kMost : count;
}
