#include "reply/hand_off.h"

#include <cstdio>
#include <ctime>

#include "base/activity_log.h"
#include "base/ascii_case.h"
#include "base/cp437.h"
#include "base/door_session.h"
#include "base/path_join.h"
#include "base/program_runner.h"
#include "base/version.h"
#include "link/caller_io.h"
#include "platform/clock.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"
#include "reply/mail_header.h"
#include "reply/news_post.h"
#include "reply/recipient.h"
#include "reply/reply_thread.h"
#include "reply/reply_tally.h"
#include "reply/unix_hand_off.h"

namespace {

constexpr char kHandOffName[] = "tessary.rnw";
// The door's text buffer for the From address holds 255 characters.
constexpr std::size_t kFromLimit = 255;

bool IsAddressChar(char c) {
  if (AsciiLetterOrDigit(c)) return true;
  return std::string_view(".@!%_+=- ").find(c) != std::string_view::npos;
}

void PutLine(DosStream* file, std::string_view label, std::string_view value) {
  std::string line(label);
  line += HeaderLineText(value);
  line += '\n';
  DosPuts(file, line);
}

const char* ProgramName(ReplyTarget target) {
  return target == ReplyTarget::kNews ? "RNews.Exe" : "RMail.Exe";
}

// Only letters, digits, '-' and '_' of the user id go into a file name.
std::string NameSafe(std::string_view text) {
  std::string out;
  for (char c : text) {
    bool keep = AsciiLetterOrDigit(c) || c == '-' || c == '_';
    if (keep) out += c;
  }
  return out.empty() ? std::string("reply") : out;
}

}  // namespace

std::string HandOffFilePath() { return std::string(Session.MsgDir.view()) + "\\" + kHandOffName; }

DosStream* CreateHandOffFile() {
  std::string planted;
  DosStream* file = DosCreateOwn(HandOffFilePath(), "wt", planted);
  if (!planted.empty()) WriteLog("! Removed " + planted + " planted as " + HostPath(HandOffFilePath()));
  if (file == nullptr) Fatal("! Can't open file");
  return file;
}

namespace {

// The text with C0 controls and 7Fh as blanks, and 80h-9Fh too when c1.
std::string BlankControls(std::string_view text, bool c1) {
  std::string out(text);
  for (char& c : out) {
    auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F || (c1 && b >= 0x80 && b <= 0x9F)) c = ' ';
  }
  return out;
}

}  // namespace

// 80h-9Fh stay in a header line: in code page 437 they are letters (the Unix
// form makes them UTF-8 later), and no header line ends at them.
std::string HeaderLineText(std::string_view text) { return BlankControls(text, false); }

// On a terminal 9Bh starts a control sequence: C1 goes as C0 does.
std::string ShownText(std::string_view text) { return BlankControls(text, true); }

// The real name stands in the From: line's comment (or wherever the template
// puts it); the characters that would end the comment, start another address
// or quote are dropped, so a name cannot add an address of its own.
std::string CommentSafeName(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (std::string_view("(),<>\"\\").find(c) == std::string_view::npos) out += c;
  }
  return out;
}

namespace {

// The real name comes as the host passed it: UTF-8 from a host that speaks
// it, else a DOS board's code page 437.
std::string RealNameUtf8() {
  std::string_view name = Session.RealName.view();
  return IsValidUtf8(name) ? std::string(name) : Cp437ToUtf8(name);
}

std::string RealNameCp437() {
  std::string_view name = Session.RealName.view();
  if (!IsValidUtf8(name)) return std::string(name);
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    int byte = UnicodeToCp437(static_cast<char32_t>(NextUtf8(name, i)));
    out += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return out;
}

}  // namespace

std::string ExpandFromTemplate(NameForm form) {
  std::string_view tpl = Session.FromTemplate.view();
  std::string out;
  for (std::size_t i = 0; i < tpl.size(); ++i) {
    if (tpl[i] != '%') {
      out += tpl[i];
      continue;
    }
    if (++i == tpl.size()) break;
    if (tpl[i] == 'A') out += Session.UserId.view();
    if (tpl[i] != 'W') continue;
    if (form == NameForm::kCp437) {
      out += CommentSafeName(RealNameCp437());
    } else {
      out += EncodedHeaderText(CommentSafeName(RealNameUtf8()));
    }
  }
  // A longer expansion is cut: the reply still goes out, with the address the
  // template's first 255 characters make.
  if (out.size() > kFromLimit) out.resize(kFromLimit);
  return out;
}

std::string ReadToAddress(const uint8_t* block, int count, bool stop_at_crlf, RecipientCheck& check) {
  auto ends_line = [stop_at_crlf](uint8_t b) {
    return b == 0xE3 || (stop_at_crlf && (b == '\r' || b == '\n'));
  };
  int i = 0;
  for (char want : {'T', 'O', ':'}) {
    if (i >= count || ends_line(block[i]) || FoldAscii(static_cast<char>(block[i])) != want) {
      check = RecipientCheck::kNoToLine;
      return {};
    }
    ++i;
  }
  std::string written;
  for (; i < count && !ends_line(block[i]); ++i) {
    char c = static_cast<char>(TranslateIbmChar(block[i]));
    if (written.empty() && c == ' ') continue;
    written += c;
  }
  std::string address = BareAddress(written);
  // The address becomes an argument of the mail program's command line, run
  // through the command interpreter: anything but a plain address is refused.
  check = AddressIsSafe(address) ? RecipientCheck::kAllowed : RecipientCheck::kNotAllowed;
  return address;
}

bool AddressIsSafe(std::string_view address) {
  char before = ' ';
  for (char c : address) {
    if (!IsAddressChar(c)) return false;
    if (before == ' ' && c == '-') return false;
    before = c;
  }
  return true;
}

void WriteHandOffHeader(DosStream* file, ReplyTarget target, std::string_view address,
                        const char* newsgroup, const char* subject, const ReplyThread* thread) {
  if (target == ReplyTarget::kNews) {
    PutLine(file, "Path: ", Session.UserId.view());
  } else {
    char when[128];
    std::tm now = ClockLocalTime();
    std::size_t n = ClockFormat(when, sizeof when, "  %a, %d %b %y %H:%M:%S %Z", now);
    PutLine(file, "From ", std::string(Session.UserId.view()) + std::string(when, n));
    PutLine(file, "To: ", address);
  }
  PutLine(file, "From: ", ExpandFromTemplate());
  if (newsgroup != nullptr) PutLine(file, "Newsgroups: ", newsgroup);
  if (subject != nullptr) PutLine(file, "Subject: ", subject);
  if (thread != nullptr && !thread->references.empty()) PutLine(file, "References: ", thread->references);
  if (thread != nullptr && target == ReplyTarget::kMail && !thread->in_reply_to.empty()) {
    PutLine(file, "In-Reply-To: ", thread->in_reply_to);
  }
  PutLine(file, "X-Maildoor: ", kVersionText);
  DosPuts(file, "\n");
}

std::string HandOffCommandTail(ReplyTarget target, std::string_view address) {
  std::string path = HandOffFilePath();
  if (target == ReplyTarget::kNews) return "/C RNews.Exe -v < " + path;
  return "/C RMail.Exe " + std::string(address) + " < " + path;
}

bool CloseHandOffFile(DosStream* file) {
  bool written = !DosError(file);
  if (DosClose(file) != 0) written = false;
  if (!written) WriteLog("! Couldn't write " + DosResolvePath(HandOffFilePath()));
  return written;
}

namespace {

// A reply the program did not take would be lost with the work directories:
// its file is kept for the sysop, and the caller and the log are told.
void KeepNotTaken(ReplyTarget target, const std::string& caller_reason, const std::string& log_reason) {
  KeepReply(std::string(ProgramName(target)) + " did not take this message (" + caller_reason + ").\n",
            std::string(ProgramName(target)) + " " + log_reason);
}

}  // namespace

HandOffResult HandOffReply(ReplyTarget target, std::string_view address, std::string_view message_id) {
  if (target == ReplyTarget::kNews && NewsRepliesArePosted()) return PostNewsReply(message_id);
  std::string refusal;
  if (Session.HandOffUnix && !ConvertHandOffForUnix(target, address, message_id, refusal)) {
    KeepNotTaken(target, refusal, "not run: " + refusal);
    return HandOffResult::kNotTaken;
  }
  // The importers skip unsafe addresses already; this guards every other caller.
  // (The Unix form has checked its one address above.)
  if (!Session.HandOffUnix && target == ReplyTarget::kMail && !AddressIsSafe(address)) return HandOffResult::kNotTaken;
  std::string tail = HandOffCommandTail(target, address);
  // Cut to a DOS command line, a long address would take the redirection
  // with it, and the program would read the door's own input (the caller's
  // line, on a standard-input line) in place of the hand-off file.
  if (!CommandTailFits(tail)) {
    KeepNotTaken(target, "command line too long", "not run: command line too long");
    return HandOffResult::kNotTaken;
  }
  int16_t code = RunCommand(tail);
  // The Message-ID finds the reply again in the news server's or MTA's logs.
  if (code == 0 && Session.HandOffUnix) {
    WriteLog(FormatScratch("+ %s took %s", ProgramName(target), LastUnixMessageId().c_str()));
  }
  if (code == 0) return HandOffResult::kTaken;
  if (code == kAlreadyPostedCode && target == ReplyTarget::kNews && Session.HandOffUnix) {
    return HandOffResult::kAlreadyPosted;
  }
  // What the program said (a news server's refusal) goes to the log and with
  // the reason the reply was kept.
  LogChildErrors();
  std::string said = ProgramRunner.LastChildErrors;
  KeepNotTaken(target, "exit code " + std::to_string(code),
               "returned " + std::to_string(code) + (said.empty() ? std::string() : " (" + said + ")"));
  return HandOffResult::kNotTaken;
}

std::string RefusedReplyDir() {
  // MsgDir is the configured directory followed by \TMsgs and the node suffix;
  // refused replies go beside the work directories, where clearing them does
  // not reach.
  std::string_view work = Session.MsgDir.view();
  std::size_t slash = work.find_last_of("\\/");
  std::string base(slash == std::string_view::npos ? std::string_view() : work.substr(0, slash));
  if (base.empty()) base = ".";
  return base + "\\Refused";
}

namespace {

// The start of the names of one caller's files in Refused.
std::string RefusedPrefix() { return NameSafe(Session.UserId.view()) + "-"; }

// A name KeepFileForSysop gave a file of this caller: the prefix, the date and
// time (yymmdd-hhmmss), a dash and at least the six characters of the unique
// name (a kind before them and an extension after them for a whole upload).
bool IsCallersRefusedName(std::string_view name, std::string_view prefix) {
  constexpr std::size_t kStampAndUnique = 6 + 1 + 6 + 1 + 6;
  if (name.size() < prefix.size() + kStampAndUnique || !StartsFolded(name, prefix)) return false;
  std::string_view stamp = name.substr(prefix.size(), 13);
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    bool dash = i == 6;
    if (dash ? stamp[i] != '-' : (stamp[i] < '0' || stamp[i] > '9')) return false;
  }
  return name[prefix.size() + 13] == '-';
}

struct RefusedHeld {
  int64_t files = 0, bytes = 0;
};

// What Refused holds of this caller's from every upload so far.
RefusedHeld CallersRefused() {
  RefusedHeld held;
  const std::string prefix = RefusedPrefix();
  DosFind find;
  for (bool more = find.First(SearchPath(RefusedReplyDir(), "*.*")); more; more = find.Next()) {
    if (!IsCallersRefusedName(find.Name(), prefix)) continue;
    ++held.files;
    held.bytes += find.Size();
  }
  return held;
}

// False, with the log told, when one more file of this size would take the
// upload, or all the caller's files in Refused, past what may be kept.
bool RefusedBudgetTakes(int64_t size) {
  bool fits = RefusedBudget.Files < Session.RefusedFiles &&
              RefusedBudget.Bytes + size <= static_cast<int64_t>(Session.RefusedLimit) * 1024;
  if (!fits) {
    WriteLog(FormatScratch("! Refused already holds %ld replies (%ld bytes) of this upload; one of %ld bytes dropped",
                           static_cast<long>(RefusedBudget.Files), static_cast<long>(RefusedBudget.Bytes),
                           static_cast<long>(size)));
    return false;
  }
  RefusedHeld held = CallersRefused();
  if (held.files < Session.RefusedUserFiles &&
      held.bytes + size <= static_cast<int64_t>(Session.RefusedUserLimit) * 1024) {
    return true;
  }
  WriteLog(FormatScratch("! Refused already holds %ld replies (%ld bytes) of %s; one of %ld bytes dropped",
                         static_cast<long>(held.files), static_cast<long>(held.bytes), Session.UserId.c_str(),
                         static_cast<long>(size)));
  return false;
}

}  // namespace

RefusedBudgetState RefusedBudget;

std::string KeepHandOffFile() { return KeepFileForSysop(HandOffFilePath()); }

std::string UserIdKey() {
  std::string key;
  for (char c : Session.UserId.view()) {
    if (c >= 'A' && c <= 'Z') {
      key += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') {
      key += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "_%02x", static_cast<unsigned>(static_cast<uint8_t>(c)));
      key += hex;
    }
  }
  return key;
}

// Only the caller's own run (which holds the caller's lock) makes or removes
// temporary copies under this prefix.
std::string KeptTempPrefix() { return "TSKP-" + UserIdKey() + "-"; }

std::string KeepFileForSysop(const std::string& source, std::string_view kind, std::string_view extension) {
  int64_t size = DosFileLength(source);
  if (size < 0 || !RefusedBudgetTakes(size)) return {};
  std::string dir = RefusedReplyDir();
  // The directory is the door's own: a link or file planted in its place is
  // removed, never followed into another directory.
  std::string planted;
  int made = DosMakeOwnDir(dir, planted);
  if (!planted.empty()) WriteLog("! Removed " + planted + " planted as " + HostPath(dir));
  if (made != 0) {
    WriteLog("! Can't keep replies in " + HostPath(dir) + ": it is not the door's own directory");
    return {};
  }
  std::string temp = DosTempName(dir, KeptTempPrefix());
  if (temp.empty()) return {};
  DosFile in(DosOpenRegular(source, "rb"));
  DosFile out(in == nullptr ? nullptr : DosOpenRegular(temp, "wb"));
  bool good = in != nullptr && out != nullptr;
  uint8_t buffer[4096];
  while (good) {
    std::size_t got = DosRead(in.get(), buffer, sizeof buffer);
    if (got == 0) break;
    good = DosWrite(out.get(), buffer, got) == got;
  }
  in.reset();
  if (out != nullptr && (DosCommit(out.get()) != 0 || DosClose(out.release()) != 0)) good = false;
  out.reset();
  // The copy gets its own name only once it is whole and on disk, so the
  // sysop never finds a part of a reply under a reply's name.
  char stamp[32];
  std::tm now = ClockLocalTime();
  std::size_t n = ClockFormat(stamp, sizeof stamp, "%y%m%d-%H%M%S", now);
  std::string kept = dir + "\\" + RefusedPrefix() + std::string(stamp, n) + "-" +
                     std::string(kind) + temp.substr(temp.size() - 6) + std::string(extension);
  if (!good || DosExists(kept) || DosReplaceFile(temp, kept) != 0) {
    DosRemove(temp);
    return {};
  }
  ++RefusedBudget.Files;
  RefusedBudget.Bytes += size;
  return kept;
}

bool KeepReply(const std::string& caller_line, const std::string& log_reason) {
  std::string kept = KeepHandOffFile();
  PutText(caller_line);
  if (kept.empty()) {
    WriteLog("! " + log_reason + "; the reply could not be kept, it stays for the next upload");
    PutText("It could not be kept for the sysop, so it stays for your next upload.\n");
    CountReply(ReplyOutcome::kLeft, log_reason + "; it could not be kept");
    return false;
  }
  // The path as the sysop finds it on this system.
  WriteLog("! " + log_reason + "; reply kept as " + DosResolvePath(kept));
  PutText("It has been kept for the sysop.\n");
  CountReply(ReplyOutcome::kKept, log_reason);
  return true;
}

void KeepUnfinishedUpload() {
  const DoorSession& s = Session;
  const bool packet = s.PacketMode == packet_mode::kQwkReply;
  const std::string name = std::string(s.BBSid.view()) + (packet ? ".REP" : ".TXT");
  if (s.Port <= 0) {
    WriteLog(FormatScratch("! Upload not imported in full: %s stays in %s for the next upload", name.c_str(),
                           s.LocalQWKDir.c_str()));
    PutText("Your reply file stays where it is, for your next upload.\n");
    return;
  }
  std::string received = std::string(s.CompDir.view()) + "\\" + name;
  std::string kept = DosExists(received) ? KeepFileForSysop(received, packet ? "packet-" : "text-", packet ? ".REP" : ".TXT")
                                         : std::string();
  if (kept.empty()) {
    WriteLog("! Upload not imported in full; the received " + name + " could not be kept");
    PutText("Your upload could not be kept for the sysop: please send it again.\n");
  } else {
    WriteLog("! Upload not imported in full; received " + name + " kept as " + DosResolvePath(kept));
    PutText("Your upload has been kept whole for the sysop.\n");
  }
}

void KeepRefusedRecipient(RecipientCheck check, std::string_view address) {
  if (check == RecipientCheck::kNoToLine) {
    KeepReply("This Email reply has no \"To:\" line naming its recipient.\n",
              "Email reply without a To: line, not sent");
    return;
  }
  std::string shown = ShownAddress(address);
  KeepReply("Recipient address not allowed: \"" + shown + "\"\n",
            "Recipient address not allowed: \"" + shown + "\", not sent");
}

void SkipReply() {
  PutText("Message skipped for some reason.\n");
  WriteLog("+ Message skipped for some reason.\n");
  CountReply(ReplyOutcome::kSkipped, "not a message the door hands over (public email, or a control message)");
}
