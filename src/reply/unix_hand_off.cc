#include "reply/unix_hand_off.h"

#include <vector>

#include "base/article_headers.h"
#include "base/ascii_case.h"
#include "base/cp437.h"
#include "base/door_session.h"
#include "base/text_trim.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/host_name.h"
#include "records/scan_list_record.h"
#include "reply/hand_off_file.h"
#include "reply/kept_replies.h"
#include "reply/mail_header.h"

UnixHandOffState UnixHandOff;

namespace {

constexpr char kNoSubject[] = "(no subject)";

struct HeaderLine {
  std::string name;   // as written, without the colon
  std::string value;  // CP437, trailing blanks dropped
};

// Lines up to the first empty one, each without its CR LF or LF; rest is what follows.
std::vector<std::string_view> SplitHeader(std::string_view text, std::string_view& rest) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;
    lines.push_back(line);
  }
  rest = text;
  return lines;
}

bool ParseHeaderLine(std::string_view line, HeaderLine& out) {
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string_view name = line.substr(0, colon);
  if (name.find(' ') != std::string_view::npos) return false;
  out.name = std::string(name);
  // A control byte (a lone CR above all) could start a header line of its own.
  out.value = HeaderLineText(TrimAround(line.substr(colon + 1)));
  out.value = std::string(TrimAround(out.value));
  return true;
}

// CR and NUL never reach the text: a DOS line end is one LF, and news servers
// refuse articles holding NUL. Ctrl-Z at the very end is DOS's end-of-file mark.
std::string PlainText(std::string_view cp437) {
  std::string kept;
  for (char c : cp437) {
    if (c != '\r' && c != '\0') kept += c;
  }
  while (!kept.empty()) {
    char last = kept.back();
    if (last != ' ' && last != '\t' && last != '\n' && last != '\x1A') break;
    kept.pop_back();
  }
  return Cp437ToUtf8(kept);
}

// Where added lines go: before the door's own X-Maildoor line, which stays last.
std::vector<HeaderLine>::iterator BeforeDoorLine(std::vector<HeaderLine>& header) {
  auto at = header.begin();
  while (at != header.end() && !EqualFolded(at->name, "X-Maildoor")) ++at;
  return at;
}

// A text news reply names its newsgroup (and subject) in header lines at the
// top of its text; they move into the header.
void TakeLeadingHeaders(std::string_view& body, std::vector<HeaderLine>& header) {
  std::string_view rest = body;
  std::vector<HeaderLine> found;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    HeaderLine parsed;
    if (!ParseHeaderLine(line, parsed)) break;
    if (!EqualFolded(parsed.name, "Newsgroups") && !EqualFolded(parsed.name, "Subject")) break;
    parsed.name = EqualFolded(parsed.name, "Subject") ? "Subject" : "Newsgroups";
    found.push_back(parsed);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  if (found.empty()) return;
  // One empty line after them belongs to them.
  std::string_view after = rest;
  while (after.starts_with("\r")) after.remove_prefix(1);
  if (after.starts_with("\n")) body = after.substr(1);
  else body = rest;
  auto at = BeforeDoorLine(header);
  for (HeaderLine& line : found) {
    bool replaced = false;
    for (HeaderLine& have : header) {
      if (EqualFolded(have.name, line.name)) {
        have.value = line.value;
        replaced = true;
      }
    }
    if (!replaced) at = header.insert(at, line) + 1;
  }
}

// A text mail reply names its recipient in "To:" lines at the top of its
// text, and may name its subject among them: that line moves into the header
// (the "To:" lines stay, as the text's own). Returns the subject, "" when
// none; body then views kept, the text without that line.
std::string TakeLeadingSubject(std::string_view& body, std::string& kept) {
  std::string_view rest = body;
  std::size_t at = 0;
  while (at < rest.size()) {
    std::size_t end = rest.find('\n', at);
    std::string_view line = rest.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    std::size_t next = end == std::string_view::npos ? rest.size() : end + 1;
    HeaderLine parsed;
    std::string_view bare = line;
    while (!bare.empty() && bare.back() == '\r') bare.remove_suffix(1);
    if (!ParseHeaderLine(bare, parsed)) break;
    if (EqualFolded(parsed.name, "Subject")) {
      kept = std::string(rest.substr(0, at)) + std::string(rest.substr(next));
      body = kept;
      return parsed.value;
    }
    if (!EqualFolded(parsed.name, "To")) break;
    at = next;
  }
  return {};
}

// Newsgroup names are lower-case letters, digits and + - _ . ; several are
// separated by commas.
bool NewsgroupsAreValid(std::string_view groups) {
  if (groups.empty() || groups.front() == ',' || groups.back() == ',') return false;
  for (char c : groups) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              std::string_view("+-_.,").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return groups.find(",,") == std::string_view::npos;
}

// A text reply may name only the board's own areas, as a QWK reply does by number.
bool GroupIsOnBoard(std::string_view group) {
  DosStream* list = Session.ScanListStream;
  if (list == nullptr) return false;
  DosSeek(list, 0, kDosSeekSet);
  uint8_t bytes[scan_record::kSize];
  ScanRecord record;
  while (DosRead(list, bytes, sizeof bytes) == sizeof bytes) {
    DecodeScanRecord(bytes, record);
    if (record.Number != ScanRecord::kEmailArea && record.Name.view() == group) return true;
  }
  return false;
}

bool GroupsAreOnBoard(std::string_view groups) {
  while (!groups.empty()) {
    std::size_t comma = groups.find(',');
    if (!GroupIsOnBoard(groups.substr(0, comma))) return false;
    groups = comma == std::string_view::npos ? std::string_view() : groups.substr(comma + 1);
  }
  return true;
}

std::string DomainPart() {
  std::string domain;
  std::string_view wanted = Session.BoardDomain.view();
  // Asked of the system once: every reply's Message-ID is made with it.
  static const std::string host = HostName();
  for (char c : wanted.empty() ? std::string_view(host) : wanted) {
    if (AsciiLetterOrDigit(c) || c == '.' || c == '-') {
      domain += c;
    }
  }
  while (!domain.empty() && domain.front() == '.') domain.erase(0, 1);
  while (!domain.empty() && domain.back() == '.') domain.pop_back();
  return domain.empty() ? std::string("localhost") : domain;
}

}  // namespace

// The address rule lets blanks stand between words; one address has none, so
// "bob carol" is never handed over as two recipients.
bool IsOneAddress(std::string_view address) {
  return !address.empty() && address.find(' ') == std::string_view::npos && AddressIsSafe(address);
}

const std::string& LastUnixMessageId() { return UnixHandOff.LastMessageId; }

std::string ReplyMessageId(std::string_view digest_text) {
  return "<tessary." + std::string(digest_text) + "." + UserIdKey() + "@" + DomainPart() + ">";
}

std::string UnixHandOffText(ReplyTarget target, std::string_view dos_form, const UnixStamp& stamp,
                            std::string& reason) {
  std::string_view body;
  std::vector<HeaderLine> header;
  for (std::string_view line : SplitHeader(dos_form, body)) {
    HeaderLine parsed;
    // The mailbox "From " line would be taken for the envelope sender.
    if (line.starts_with("From ") || !ParseHeaderLine(line, parsed)) continue;
    header.push_back(parsed);
  }
  bool has_group = false;
  for (const HeaderLine& line : header) has_group = has_group || EqualFolded(line.name, "Newsgroups");
  if (target == ReplyTarget::kNews && !has_group) TakeLeadingHeaders(body, header);
  std::string body_kept;
  bool subject_named = false;
  for (const HeaderLine& line : header) subject_named = subject_named || EqualFolded(line.name, "Subject");
  if (target == ReplyTarget::kMail && !subject_named) {
    std::string subject = TakeLeadingSubject(body, body_kept);
    if (!subject.empty()) header.insert(BeforeDoorLine(header), HeaderLine{"Subject", subject});
  }

  // News servers refuse an article without a subject.
  bool has_subject = false;
  for (HeaderLine& line : header) {
    if (!EqualFolded(line.name, "Subject")) continue;
    has_subject = true;
    if (line.value.empty()) line.value = kNoSubject;
  }
  if (!has_subject) header.insert(BeforeDoorLine(header), HeaderLine{"Subject", kNoSubject});

  std::string out;
  bool group_named = false;
  for (const HeaderLine& line : header) {
    std::string value = Cp437ToUtf8(line.value);
    if (EqualFolded(line.name, "Newsgroups")) {
      if (!NewsgroupsAreValid(line.value)) {
        reason = "newsgroup name not allowed";
        return {};
      }
      if (!GroupsAreOnBoard(line.value)) {
        reason = "newsgroup not on this board";
        return {};
      }
      group_named = true;
    }
    if (EqualFolded(line.name, "Subject")) value = EncodedSubject(value);
    // The door's own From line: the real name goes as encoded words.
    if (EqualFolded(line.name, "From") && line.value == TrimAround(HeaderLineText(ExpandFromTemplate()))) {
      value = ExpandFromTemplate(NameForm::kEncodedWords);
    }
    if (EqualFolded(line.name, "References")) value = FoldReferences(value, line.name.size() + 2);
    out += FoldedHeaderLine(line.name + ": " + value) + "\n";
  }
  if (target == ReplyTarget::kNews && !group_named) {
    reason = "no newsgroup named";
    return {};
  }
  out += "Date: " + stamp.date + "\n";
  out += "Message-ID: " + stamp.message_id + "\n";
  out += "MIME-Version: 1.0\n";
  out += "Content-Type: text/plain; charset=UTF-8\n";
  out += "Content-Transfer-Encoding: 8bit\n";
  out += "\n";
  std::string text = PlainText(body);
  if (!text.empty()) out += text + "\n";
  return out;
}

bool ConvertHandOffForUnix(ReplyTarget target, std::string_view address, std::string_view message_id,
                           std::string& reason) {
  if (target == ReplyTarget::kMail && !IsOneAddress(address)) {
    reason = "not one mail address";
    return false;
  }
  std::string path = HandOffFilePath();
  std::string dos_form;
  DosFile in(DosOpenRegular(path, "rb"));
  if (in == nullptr) {
    reason = "hand-off file unreadable";
    return false;
  }
  char buffer[4096];
  for (std::size_t got; (got = DosRead(in.get(), buffer, sizeof buffer)) != 0;) dos_form.append(buffer, got);
  in.reset();

  UnixStamp stamp{Rfc5322Date(ClockLocalTime()), std::string(message_id)};
  std::string unix_form = UnixHandOffText(target, dos_form, stamp, reason);
  // A refused reply is kept as the door wrote it, with its text intact.
  if (unix_form.empty()) return false;
  UnixHandOff.LastMessageId = stamp.message_id;
  DosFile out(DosOpenRegular(path, "wb"));
  if (out == nullptr) {
    reason = "hand-off file not written";
    return false;
  }
  bool written = DosWrite(out.get(), unix_form.data(), unix_form.size()) == unix_form.size();
  if (DosClose(out.release()) != 0 || !written) {
    reason = "hand-off file not written";
    return false;
  }
  return true;
}
