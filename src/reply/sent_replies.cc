#include "reply/sent_replies.h"

#include <cstdio>
#include <deque>
#include <vector>

#include "base/activity_log.h"
#include "base/ascii_case.h"
#include "base/door_session.h"
#include "link/caller_io.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"
#include "reply/reply_tally.h"
#include "reply/unix_hand_off.h"

namespace {

constexpr char kRecordName[] = "TESSARY.RPL";
constexpr char kRecordTempPrefix[] = "TSRPL";
// 1000 lines of 16 hex digits: about 18 kB, many uploads' worth of replies.
constexpr std::size_t kRecordLimit = 1000;
constexpr std::size_t kDigits = 16;
constexpr uint64_t kFnvPrime = 1099511628211ull;
// Written after the digest of a reply whose program has not been seen to
// return; a line of the digest alone is a reply sent.
constexpr std::string_view kBeingHandedOver = " sending";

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

bool IsDigest(std::string_view text) {
  return text.size() == kDigits && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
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
std::deque<SentReplyEntry> ReadRecord(const std::string& path) {
  std::deque<SentReplyEntry> entries;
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
    std::string_view entry(line);
    while (!entry.empty() && (entry.back() == '\n' || entry.back() == '\r')) entry.remove_suffix(1);
    SentReplyEntry parsed;
    if (entry.size() == kDigits + kBeingHandedOver.size() && entry.ends_with(kBeingHandedOver)) {
      parsed.Mark = ReplyMark::kBeingHandedOver;
      entry.remove_suffix(kBeingHandedOver.size());
    }
    if (!IsDigest(entry)) continue;
    parsed.Digest = std::string(entry);
    entries.push_back(parsed);
    if (entries.size() > kRecordLimit) entries.pop_front();
  }
  return entries;
}

std::deque<SentReplyEntry>& Record() {
  std::string path = SentRepliesPath();
  if (SentReplies.Path != path) LoadSentReplies();
  return SentReplies.Entries;
}

// The new record is written beside the old one, put on disk and renamed over
// it, so a crash leaves one or the other, never half of one; a temporary file
// a kill leaves is removed by the caller's next run.
bool WriteRecord(const std::deque<SentReplyEntry>& entries) {
  std::string text;
  for (const SentReplyEntry& entry : entries) {
    text += entry.Digest;
    if (entry.Mark == ReplyMark::kBeingHandedOver) text += kBeingHandedOver;
    text += "\n";
  }
  std::string temp = DosTempName(UserDirectory(), kRecordTempPrefix);
  if (temp.empty()) return false;
  DosFile file(DosOpenRegular(temp, "wt"));
  bool good = file != nullptr && DosPuts(file.get(), text) == 0;
  if (file != nullptr && (DosCommit(file.get()) != 0 || DosClose(file.release()) != 0)) good = false;
  file.reset();  // after a failed commit: closed before the file is removed
  if (good && DosReplaceFile(temp, SentRepliesPath()) == 0) return true;
  DosRemove(temp);
  return false;
}

// A temporary name DosTempName made with this prefix: six letters or digits after it.
bool IsTempName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) return false;
  for (char c : name.substr(prefix.size())) {
    if (!AsciiLetterOrDigit(c)) return false;
  }
  return true;
}

void RemoveTempFiles(const std::string& dir, std::string_view prefix) {
  std::vector<std::string> found;
  DosFind find;
  for (bool more = find.First(dir + "\\" + std::string(prefix) + "*"); more; more = find.Next()) {
    if (IsTempName(find.Name(), prefix)) found.push_back(find.Name());
  }
  for (const std::string& name : found) {
    if (DosRemoveIn(dir, name) == 0) {
      WriteLog(FormatScratch("+ Removed %s, left half-written by an earlier run", name.c_str()));
    }
  }
}

// A reply the record says was being handed over when a run was cut off: the
// program may have taken it. It is not handed over again but kept, so that
// the sysop can look; once kept it counts as sent, so later copies are skipped.
bool KeepInterrupted(const ReplyDigest& digest) {
  bool kept = KeepReply("This reply was being handed over when an earlier upload was cut off;\n"
                        "it may have been sent already.\n",
                        "Reply found being handed over by an earlier run: it may have been sent already, "
                        "the sysop should check");
  if (kept) MarkReply(digest, ReplyMark::kSent);
  return kept;
}

void LeaveUnrecorded() {
  WriteLog(FormatScratch("! Couldn't write %s: reply not handed over, left for the next upload",
                         SentRepliesPath().c_str()));
  PutText("This reply could not be recorded, so it was not sent; it stays for your next upload.\n");
  CountReply(ReplyOutcome::kLeft, "it could not be recorded");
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

std::string DigestText(const ReplyDigest& digest) {
  char text[kDigits + 1];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest.Value));
  return text;
}

std::string SentRepliesPath() {
  std::string dir = UserDirectory();
  return dir.empty() ? std::string() : dir + "\\" + kRecordName;
}

void LoadSentReplies() {
  SentReplies.Path = SentRepliesPath();
  SentReplies.Entries = SentReplies.Path.empty() ? std::deque<SentReplyEntry>() : ReadRecord(SentReplies.Path);
}

ReplyMark RecordedMark(const ReplyDigest& digest) {
  if (UserDirectory().empty()) return ReplyMark::kNone;
  std::string wanted = DigestText(digest);
  for (const SentReplyEntry& entry : Record()) {
    if (entry.Digest == wanted) return entry.Mark;
  }
  return ReplyMark::kNone;
}

bool HandedOverBefore(const ReplyDigest& digest) { return RecordedMark(digest) == ReplyMark::kSent; }

bool MarkReply(const ReplyDigest& digest, ReplyMark mark) {
  if (UserDirectory().empty()) return true;
  std::deque<SentReplyEntry>& entries = Record();
  std::string wanted = DigestText(digest);
  std::erase_if(entries, [&](const SentReplyEntry& entry) { return entry.Digest == wanted; });
  if (mark != ReplyMark::kNone) entries.push_back(SentReplyEntry{wanted, mark});
  if (entries.size() > kRecordLimit) entries.pop_front();
  return WriteRecord(entries);
}

void NoteHandedOver(const ReplyDigest& digest) {
  if (!MarkReply(digest, ReplyMark::kSent)) {
    WriteLog(FormatScratch("! Couldn't update %s; a resent copy of this reply would be kept for the sysop",
                           SentRepliesPath().c_str()));
  }
}

bool HandOverOnce(ReplyTarget target, std::string_view address, const ReplyDigest& digest) {
  ReplyMark mark = RecordedMark(digest);
  if (mark == ReplyMark::kSent) {
    PutText("This reply was handed over before; the copy is skipped.\n");
    WriteLog("+ Duplicate reply skipped: it was handed over before");
    CountReply(ReplyOutcome::kDuplicate);
    return false;
  }
  // A news reply carries a Message-ID made from the reply itself, and the
  // server refuses a second article with it: it may be handed over again.
  bool server_tells = target == ReplyTarget::kNews && Session.HandOffUnix;
  if (mark == ReplyMark::kBeingHandedOver && !server_tells) {
    KeepInterrupted(digest);
    return false;
  }
  // Marked before the program runs: a kill from here on leaves the mark, and
  // the next upload of this reply finds it.
  if (!MarkReply(digest, ReplyMark::kBeingHandedOver)) {
    LeaveUnrecorded();
    return false;
  }
  switch (HandOffReply(target, address, ReplyMessageId(DigestText(digest)))) {
    case HandOffResult::kTaken:
      NoteHandedOver(digest);
      CountReply(ReplyOutcome::kHandedOver, Session.HandOffUnix ? "as " + LastUnixMessageId() : std::string());
      return true;
    case HandOffResult::kAlreadyPosted:
      NoteHandedOver(digest);
      PutText("The news server has this reply already: it was posted before.\n");
      WriteLog("+ Reply posted before: the news server already has " + LastUnixMessageId());
      CountReply(ReplyOutcome::kDuplicate, "the news server had it already");
      return false;
    case HandOffResult::kNotTaken:
      // Not taken, and kept or left in the packet: a corrected packet sent
      // again hands it over.
      MarkReply(digest, ReplyMark::kNone);
      return false;
  }
  return false;
}

void RemoveReplyLeftovers() {
  std::string dir = UserDirectory();
  if (!dir.empty()) RemoveTempFiles(dir, kRecordTempPrefix);
  if (DosExists(RefusedReplyDir())) RemoveTempFiles(RefusedReplyDir(), KeptTempPrefix());
}
