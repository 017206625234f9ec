#include "reply/hand_off_file.h"

#include <cstdio>
#include <ctime>

#include "base/activity_log.h"
#include "base/cp437.h"
#include "base/door_session.h"
#include "base/version.h"
#include "platform/clock.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "reply/mail_header.h"
#include "reply/reply_thread.h"

namespace {

constexpr char kHandOffName[] = "tessary.rnw";
// The door's text buffer for the From address holds 255 characters.
constexpr std::size_t kFromLimit = 255;

void PutLine(DosStream* file, std::string_view label, std::string_view value) {
  std::string line(label);
  line += HeaderLineText(value);
  line += '\n';
  DosPuts(file, line);
}

}  // namespace

HandOffFileState HandOffFile;

std::string HandOffFilePath() { return std::string(Session.MsgDir.view()) + "\\" + kHandOffName; }

DosStream* CreateHandOffFile() {
  std::string planted;
  DosStream* file = DosCreateOwnAgain(HandOffFilePath(), "wt", planted, HandOffFile.Made);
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
