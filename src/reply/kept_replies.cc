#include "reply/kept_replies.h"

#include <cstdio>
#include <ctime>

#include "base/activity_log.h"
#include "base/ascii_case.h"
#include "base/door_session.h"
#include "base/path_join.h"
#include "link/caller_io.h"
#include "platform/clock.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"
#include "reply/hand_off_file.h"
#include "reply/reply_tally.h"

namespace {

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
