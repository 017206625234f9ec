#include "reply/sent_replies.h"

#include <cstdio>
#include <deque>

#include "base/activity_log.h"
#include "base/door_session.h"
#include "link/caller_io.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "reply/reply_tally.h"
#include "reply/unix_hand_off.h"

namespace {

constexpr char kRecordName[] = "TESSARY.RPL";
// 1000 lines of 16 hex digits: about 18 kB, many uploads' worth of replies.
constexpr std::size_t kRecordLimit = 1000;
constexpr int kDigits = 16;
constexpr uint64_t kFnvPrime = 1099511628211ull;

void AddBytes(ReplyDigest& digest, const uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    digest.Value ^= bytes[i];
    digest.Value *= kFnvPrime;
  }
}

std::string UserDirectory() {
  if (Session.UserDir.view().empty() || Session.UserId.view().empty()) return {};
  return std::string(Session.UserDir.view()) + "\\" + std::string(Session.UserId.view());
}

std::string DigestText(const ReplyDigest& digest) {
  char text[kDigits + 1];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest.Value));
  return text;
}

// The door's record stays far below this; anything larger is not its record.
constexpr int64_t kLargestRecord = 64 * 1024;

// Renames what stands at the record's place to TESSARY.RP0 ... TESSARY.RP9, so
// that the sysop can look at it and a fresh record is started.
void SetAsideRecord(const std::string& path, const char* what) {
  for (char n = '0'; n <= '9'; ++n) {
    std::string aside = path.substr(0, path.size() - 1) + n;
    if (DosRename(path, aside) == 0) {
      WriteLog("! " + HostPath(path) + " was " + what + ", not the door's record of replies; set aside as " +
               HostPath(aside) + ", a fresh one started");
      return;
    }
  }
  WriteLog("! " + HostPath(path) + " is " + what + ", not the door's record of replies, and could not be set aside");
}

// The newest entries of the record; lines that are not a digest are dropped.
// A record that is no regular file of a sane size is never read: a link to a
// device or a FIFO would be endless data or hold the door.
std::deque<std::string> ReadRecord(const std::string& path) {
  std::deque<std::string> entries;
  const char* kind = DosPathKindName(path);
  if (kind == nullptr) return entries;
  if (!DosIsRegularFile(path)) {
    SetAsideRecord(path, kind);
    return entries;
  }
  if (DosFileLength(path) > kLargestRecord) {
    SetAsideRecord(path, "far larger than the door makes it");
    return entries;
  }
  DosFile file(DosOpenRegular(path, "rt"));
  if (file == nullptr) return entries;
  char line[64];
  while (DosGets(file.get(), line, sizeof line)) {
    std::string entry(line);
    while (!entry.empty() && (entry.back() == '\n' || entry.back() == '\r')) entry.pop_back();
    if (entry.size() != kDigits || entry.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
    entries.push_back(entry);
    if (entries.size() > kRecordLimit) entries.pop_front();
  }
  return entries;
}

const std::deque<std::string>& Record() {
  std::string path = SentRepliesPath();
  if (SentReplies.Path != path) LoadSentReplies();
  return SentReplies.Entries;
}

// The new record is written beside the old one and renamed over it, so a
// crash leaves one or the other, never half of one.
bool WriteRecord(const std::deque<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) text += entry + "\n";
  std::string temp = DosTempName(UserDirectory(), "TSRPL");
  if (temp.empty()) return false;
  DosFile file(DosOpenRegular(temp, "wt"));
  bool good = file != nullptr && DosPuts(file.get(), text) == 0;
  if (file != nullptr && (DosCommit(file.get()) != 0 || DosClose(file.release()) != 0)) good = false;
  file.reset();  // after a failed commit: closed before the file is removed
  if (good && DosReplaceFile(temp, SentRepliesPath()) == 0) return true;
  DosRemove(temp);
  return false;
}

}  // namespace

SentRepliesState SentReplies;

void AddDigestField(ReplyDigest& digest, std::string_view field) {
  uint64_t length = field.size();
  for (int shift = 0; shift < 64; shift += 8) {
    uint8_t byte = static_cast<uint8_t>(length >> shift);
    AddBytes(digest, &byte, 1);
  }
  AddBytes(digest, reinterpret_cast<const uint8_t*>(field.data()), field.size());
}

void AddDigestText(ReplyDigest& digest, const uint8_t* bytes, std::size_t count) { AddBytes(digest, bytes, count); }

std::string SentRepliesPath() {
  std::string dir = UserDirectory();
  return dir.empty() ? std::string() : dir + "\\" + kRecordName;
}

void LoadSentReplies() {
  SentReplies.Path = SentRepliesPath();
  SentReplies.Entries = SentReplies.Path.empty() ? std::deque<std::string>() : ReadRecord(SentReplies.Path);
}

bool HandedOverBefore(const ReplyDigest& digest) {
  if (UserDirectory().empty()) return false;
  std::string wanted = DigestText(digest);
  for (const std::string& entry : Record()) {
    if (entry == wanted) return true;
  }
  return false;
}

void NoteHandedOver(const ReplyDigest& digest) {
  if (UserDirectory().empty()) return;
  Record();
  std::deque<std::string>& entries = SentReplies.Entries;
  entries.push_back(DigestText(digest));
  if (entries.size() > kRecordLimit) entries.pop_front();
  if (!WriteRecord(entries)) {
    WriteLog(FormatScratch("! Couldn't update %s; a resent copy of this reply would be posted again",
                           SentRepliesPath().c_str()));
  }
}

bool HandOverOnce(ReplyTarget target, std::string_view address, const ReplyDigest& digest) {
  if (HandedOverBefore(digest)) {
    PutText("This reply was handed over before; the copy is skipped.\n");
    WriteLog("+ Duplicate reply skipped: it was handed over before");
    CountReply(ReplyOutcome::kDuplicate);
    return false;
  }
  if (!HandOffReply(target, address)) return false;
  NoteHandedOver(digest);
  CountReply(ReplyOutcome::kHandedOver, Session.HandOffUnix ? "as " + LastUnixMessageId() : std::string());
  return true;
}
