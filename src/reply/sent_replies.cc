#include "reply/sent_replies.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <unordered_map>
#include <vector>

#include "base/activity_log.h"
#include "base/ascii_case.h"
#include "base/door_session.h"
#include "link/caller_io.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"
#include "reply/hand_off_form.h"
#include "reply/hand_off_run.h"
#include "reply/kept_replies.h"
#include "reply/reply_tally.h"
#include "reply/unix_hand_off.h"

namespace {

constexpr char kRecordName[] = "TESSARY.RPL";
constexpr char kRecordTempPrefix[] = "TSRPL";
// 1000 lines of 16 hex digits: about 18 kB, many uploads' worth of replies.
constexpr std::size_t kRecordLimit = 1000;
constexpr std::size_t kDigits = 16;
constexpr uint64_t kFnvPrime = 1099511628211ull;
// A reply sent: its digest and CR LF. Once the ring of them is full, a line
// of its next round ends in LF LF instead, which every reader of the record
// takes as the same line and an empty one; where the round changes is the
// oldest line.
constexpr std::size_t kLine = kDigits + 2;
constexpr std::string_view kFirstRound = "\r\n", kNextRound = "\n\n";
// Written after the digest of a reply whose program has not been seen to
// return; a line of the digest alone is a reply sent.
constexpr std::string_view kBeingHandedOver = " sending";

// The order, XOR first and then multiply modulo 2^64, is what makes this FNV-1a; another order
// would stop stored digests from matching. Cutting the same bytes into different pieces gives the
// same value.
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

// An entry of a digest as IsDigest takes it.
SentReplyEntry Entry(std::string_view digest, ReplyMark mark, int32_t slot = -1) {
  SentReplyEntry entry{std::string(digest), mark, slot};
  for (char c : digest) entry.Key = entry.Key << 4 | static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  return entry;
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

// One reply in the record: a reply found sent stays sent (a run cut off after
// the program returned can leave its line being handed over too); otherwise
// the later line says what became of it last.
void KeepOnePerReply(std::deque<SentReplyEntry>& entries) {
  std::unordered_map<std::string, std::size_t> at;
  std::deque<SentReplyEntry> kept;
  for (const SentReplyEntry& entry : entries) {
    auto [found, added] = at.emplace(entry.Digest, kept.size());
    if (added) {
      kept.push_back(entry);
    } else if (kept[found->second].Mark != ReplyMark::kSent) {
      kept[found->second].Mark = entry.Mark;
    }
  }
  std::erase_if(kept, [](const SentReplyEntry& entry) { return entry.Mark == ReplyMark::kNone; });
  entries.swap(kept);
}

// The ring at the start of the record: its lines and where its oldest is.
// False when what is there is no ring the door wrote.
bool ReadRing(std::string_view text, SentRepliesState& state, std::size_t& length) {
  std::vector<SentReplyEntry> slots;
  std::vector<bool> laps;
  for (std::size_t at = 0; at + kLine <= text.size() && slots.size() < kRecordLimit; at += kLine) {
    std::string_view line = text.substr(at, kLine), end = line.substr(kDigits);
    if (!IsDigest(line.substr(0, kDigits)) || (end != kFirstRound && end != kNextRound)) break;
    slots.push_back(Entry(line.substr(0, kDigits), ReplyMark::kSent, static_cast<int32_t>(slots.size())));
    laps.push_back(end == kNextRound);
  }
  length = slots.size() * kLine;
  const std::size_t lines = slots.size();
  std::size_t oldest = 1;
  while (oldest < lines && laps[oldest] == laps[0]) ++oldest;
  for (std::size_t i = oldest; i < lines; ++i) {
    if (laps[i] == laps[0]) return false;
  }
  // Till the ring is full every line is of the first round.
  if (lines < kRecordLimit && lines > 0 && (oldest < lines || laps[0])) return false;
  if (oldest >= lines) oldest = 0;
  state.Slots = static_cast<int32_t>(lines);
  state.Next = static_cast<int32_t>(oldest);
  // A full ring's next round is the one after its oldest line's.
  state.Lap = lines == kRecordLimit && (oldest == 0 ? !laps[0] : laps[0]);
  for (std::size_t n = 0; n < lines; ++n) state.Entries.push_back(slots[(oldest + n) % lines]);
  return true;
}

// Lines of any other form, an older door's above all: those that name a
// digest. A last line cut off before its line end is never taken as sent: a
// digest followed by a start of " sending" is a reply being handed over, a
// digest alone may be either, anything shorter is as if never written.
void ReadLines(std::string_view text, std::deque<SentReplyEntry>& entries) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view entry = text.substr(0, end);
    bool cut = end == std::string_view::npos;
    text = cut ? std::string_view() : text.substr(end + 1);
    while (!entry.empty() && entry.back() == '\r') entry.remove_suffix(1);
    SentReplyEntry parsed;
    if (entry.size() == kDigits + kBeingHandedOver.size() && entry.ends_with(kBeingHandedOver)) {
      parsed.Mark = ReplyMark::kBeingHandedOver;
      entry.remove_suffix(kBeingHandedOver.size());
    } else if (cut && entry.size() >= kDigits && kBeingHandedOver.starts_with(entry.substr(kDigits))) {
      parsed.Mark = ReplyMark::kBeingHandedOver;
      entry = entry.substr(0, kDigits);
    }
    if (!IsDigest(entry)) continue;
    entries.push_back(Entry(entry, parsed.Mark));
  }
}

// A whole line of a reply being handed over, as the door writes it.
constexpr std::size_t kHandingLine = kDigits + kBeingHandedOver.size() + 2;
// Once the ring is full, lines of replies being handed over are added after
// it and stay when the reply takes its place in the ring (a kill, or the disk
// writing the ring's line late, then leaves the reply being handed over,
// never gone); this many of them, and the record is rewritten whole.
constexpr std::size_t kHandingLines = 100;

bool IsHandingLine(std::string_view line) {
  return line.size() == kHandingLine && IsDigest(line.substr(0, kDigits)) &&
         line.substr(kDigits) == std::string(kBeingHandedOver) + "\r\n";
}

// The record as it stands on disk. A record that is no regular file of a sane
// size is never read: a link to a device or a FIFO would be endless data or
// hold the door.
void ReadRecord(const std::string& path, SentRepliesState& state) {
  const char* kind = DosPathKindName(path);
  if (kind == nullptr) return;
  if (!DosIsRegularFile(path)) {
    SetAsideRecord(path, kind);
    return;
  }
  if (DosFileLength(path) > kLargestRecord) {
    SetAsideRecord(path, "far larger than the door makes it");
    return;
  }
  DosFile file(DosOpenRegular(path, "rb"));
  if (file == nullptr) return;
  std::string text;
  char buffer[4096];
  for (std::size_t got; text.size() <= kLargestRecord && (got = DosRead(file.get(), buffer, sizeof buffer)) != 0;) {
    text.append(buffer, got);
  }
  file.reset();
  std::size_t ring = 0;
  if (!ReadRing(text, state, ring)) {
    state.Entries.clear();
    ring = 0;
  }
  std::string_view rest = std::string_view(text).substr(ring);
  const std::size_t handing = rest.size() / kHandingLine;
  bool whole = rest.size() % kHandingLine == 0;
  for (std::size_t i = 0; whole && i < handing; ++i) whole = IsHandingLine(rest.substr(i * kHandingLine, kHandingLine));
  const bool full = state.Slots == static_cast<int32_t>(kRecordLimit);
  ReadLines(rest, state.Entries);
  if (!whole) {
    while (state.Entries.size() > kRecordLimit) state.Entries.pop_front();
  }
  KeepOnePerReply(state.Entries);
  // The last line after the ring is the reply now being handed over unless
  // the ring has it as sent.
  const bool last_handing = handing > 0 && !state.Entries.empty() && state.Entries.back().Mark == ReplyMark::kBeingHandedOver &&
                            state.Entries.back().Digest == rest.substr(rest.size() - kHandingLine, kDigits);
  state.InPlace = whole && (full ? handing <= kHandingLines : handing == 0 || (handing == 1 && last_handing));
  state.Pending = state.InPlace && last_handing;
  state.HandingLines = static_cast<int32_t>(handing);
}

std::deque<SentReplyEntry>& Record() {
  std::string path = SentRepliesPath();
  if (SentReplies.Path != path) LoadSentReplies();
  return SentReplies.Entries;
}

// Closes the record a hold kept open; false when that close failed.
bool CloseHeldRecord() {
  DosStream* file = SentReplies.File;
  SentReplies.File = nullptr;
  return file == nullptr || DosClose(file) == 0;
}

int64_t RingEnd() { return static_cast<int64_t>(SentReplies.Slots) * kLine; }
int64_t RecordEnd() { return RingEnd() + static_cast<int64_t>(SentReplies.HandingLines) * kHandingLine; }

// The new record is written beside the old one, put on disk and renamed over
// it, so a crash leaves one or the other, never half of one; a temporary file
// a kill leaves is removed by the caller's next run. The replies sent come
// first, as the ring's first round.
bool WriteRecord(std::deque<SentReplyEntry>& entries) {
  std::stable_partition(entries.begin(), entries.end(),
                        [](const SentReplyEntry& entry) { return entry.Mark == ReplyMark::kSent; });
  std::string text;
  int32_t sent = 0, handing = 0;
  for (SentReplyEntry& entry : entries) {
    text += entry.Digest;
    entry.Slot = entry.Mark == ReplyMark::kSent ? sent++ : -1;
    if (entry.Mark == ReplyMark::kBeingHandedOver) {
      text += kBeingHandedOver;
      ++handing;
    }
    text += "\r\n";
  }
  // What is renamed over the record is another file: one held open is done with.
  CloseHeldRecord();
  std::string temp = DosTempName(UserDirectory(), kRecordTempPrefix);
  if (temp.empty()) return false;
  DosFile file(DosOpenRegular(temp, "wb"));
  bool good = file != nullptr && DosPuts(file.get(), text) == 0;
  if (file != nullptr && (DosCommit(file.get()) != 0 || DosClose(file.release()) != 0)) good = false;
  file.reset();  // after a failed commit: closed before the file is removed
  if (!good || DosReplaceFile(temp, SentRepliesPath()) != 0) {
    DosRemove(temp);
    return false;
  }
  const bool full = sent == static_cast<int32_t>(kRecordLimit);
  SentReplies.InPlace = full ? handing <= static_cast<int32_t>(kHandingLines) : handing <= 1;
  SentReplies.Pending = handing > 0;
  SentReplies.Slots = sent;
  SentReplies.HandingLines = handing;
  SentReplies.Next = 0;
  SentReplies.Lap = full;
  return true;
}

// Writes bytes at one place of the record, then cuts the record to a length
// when asked; with commit set, puts the change on disk before the cut. Under
// a hold the record stays open for the next change, unless this one failed.
bool WriteInPlace(int64_t at, std::string_view bytes, bool commit, int64_t length = -1) {
  DosStream* file = SentReplies.File != nullptr ? SentReplies.File : DosOpenRegular(SentReplies.Path, "r+b");
  SentReplies.File = nullptr;
  bool good = file != nullptr;
  if (good && !bytes.empty()) {
    good = DosSeek(file, at, kDosSeekSet) == 0 && DosWrite(file, bytes.data(), bytes.size()) == bytes.size();
  }
  if (good && commit) good = DosCommitData(file) == 0;
  if (good && length >= 0) good = DosSetLength(file, length) == 0;
  // Each change reaches the system as the close would make it.
  if (good && SentReplies.Holds > 0) good = DosFlush(file) == 0;
  if (good && SentReplies.Holds > 0) {
    SentReplies.File = file;
  } else if (file != nullptr && DosClose(file) != 0) {
    good = false;
  }
  return good;
}

// The reply sent takes the ring's next line. While the ring grows, its line
// of being handed over (the record's last) becomes that line, " s" turned into
// the line end: whatever part of that reaches the disk reads as being handed
// over or as sent. Once the ring is full it goes over the oldest line, and its
// line of being handed over stays after the ring. Neither is put on disk at
// once: the reply's program has run, and a record that lost the mark says it
// is being handed over, so a copy sent again is kept for the sysop, never
// handed over twice. A reply that was never being handed over is put on disk.
bool PutInRing(std::deque<SentReplyEntry>& entries, const std::string& digest) {
  SentRepliesState& r = SentReplies;
  const bool full = r.Slots == static_cast<int32_t>(kRecordLimit);
  const int32_t slot = full ? r.Next : r.Slots;
  bool written = false;
  if (!full && r.Pending) {
    written = WriteInPlace(RingEnd() + kDigits, kFirstRound, false, RingEnd() + kLine);
  } else {
    std::string line = digest + std::string(r.Lap ? kNextRound : kFirstRound);
    written = WriteInPlace(static_cast<int64_t>(slot) * kLine, line, !r.Pending);
  }
  if (!written) return false;
  if (r.Pending) entries.pop_back();
  if (!full && r.Pending) r.HandingLines = 0;
  r.Pending = false;
  if (full) {
    std::erase_if(entries, [&](const SentReplyEntry& entry) { return entry.Slot == slot; });
    if (++r.Next == r.Slots) {
      r.Next = 0;
      r.Lap = !r.Lap;
    }
  } else if (++r.Slots == static_cast<int32_t>(kRecordLimit)) {
    r.Lap = true;
  }
  entries.push_back(Entry(digest, ReplyMark::kSent, slot));
  return true;
}

// One mark written in place; false when the record has to be rewritten whole
// for it (done is then false too) or the write failed.
bool MarkInPlace(std::deque<SentReplyEntry>& entries, const std::string& digest, uint64_t key, ReplyMark mark,
                 bool& done) {
  SentRepliesState& r = SentReplies;
  const bool pending = r.Pending && entries.back().Key == key;
  const bool known = std::any_of(entries.begin(), entries.end(),
                                 [&](const SentReplyEntry& entry) { return entry.Key == key; });
  const bool full = r.Slots == static_cast<int32_t>(kRecordLimit);
  done = true;
  if (pending && mark == ReplyMark::kBeingHandedOver) return true;
  if (pending && mark == ReplyMark::kSent) return PutInRing(entries, digest);
  if (pending && mark == ReplyMark::kNone) {
    // Cut off: a record that kept the line says the reply is being handed over.
    if (!WriteInPlace(0, {}, false, RecordEnd() - static_cast<int64_t>(kHandingLine))) return false;
    entries.pop_back();
    --r.HandingLines;
    r.Pending = false;
    return true;
  }
  if (!known && mark == ReplyMark::kNone) return true;
  if (!known && !r.Pending && mark == ReplyMark::kSent && (full || r.HandingLines == 0)) {
    return PutInRing(entries, digest);
  }
  // Put on disk before the program runs.
  if (!known && !r.Pending && mark == ReplyMark::kBeingHandedOver &&
      (full ? r.HandingLines < static_cast<int32_t>(kHandingLines) : r.HandingLines == 0)) {
    std::string line = digest + std::string(kBeingHandedOver) + "\r\n";
    if (!WriteInPlace(RecordEnd(), line, true)) return false;
    entries.push_back(Entry(digest, mark));
    ++r.HandingLines;
    r.Pending = true;
    return true;
  }
  done = false;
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
  // The length goes in as eight bytes, lowest first, on any machine: 4 is 04 and then seven 00.
  for (int shift = 0; shift < 64; shift += 8) {
    uint8_t byte = static_cast<uint8_t>(length >> shift);
    AddBytes(digest, &byte, 1);
  }
  AddBytes(digest, reinterpret_cast<const uint8_t*>(field.data()), field.size());
}

void AddDigestText(ReplyDigest& digest, const uint8_t* bytes, std::size_t count) { AddBytes(digest, bytes, count); }

std::string DigestText(const ReplyDigest& digest) {
  char text[kDigits + 1];
  // Leading zeros are kept, so 0x1f becomes "000000000000001f"; ReadRecord drops a line that is
  // not exactly 16 digits.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest.Value));
  return text;
}

std::string SentRepliesPath() {
  std::string dir = UserDirectory();
  return dir.empty() ? std::string() : dir + "\\" + kRecordName;
}

SentRepliesHold::SentRepliesHold() { ++SentReplies.Holds; }

SentRepliesHold::~SentRepliesHold() {
  if (--SentReplies.Holds == 0) CloseHeldRecord();
}

void LoadSentReplies() {
  // Read afresh through a stream of its own: one still held open would
  // stand in its way (a writer excludes every other open).
  CloseHeldRecord();
  const int32_t holds = SentReplies.Holds;
  SentReplies = SentRepliesState{};
  SentReplies.Holds = holds;
  SentReplies.Path = SentRepliesPath();
  if (!SentReplies.Path.empty()) ReadRecord(SentReplies.Path, SentReplies);
}

ReplyMark RecordedMark(const ReplyDigest& digest) {
  if (UserDirectory().empty()) return ReplyMark::kNone;
  for (const SentReplyEntry& entry : Record()) {
    if (entry.Key == digest.Value) return entry.Mark;
  }
  return ReplyMark::kNone;
}

bool HandedOverBefore(const ReplyDigest& digest) { return RecordedMark(digest) == ReplyMark::kSent; }

bool MarkReply(const ReplyDigest& digest, ReplyMark mark) {
  if (UserDirectory().empty()) return true;
  std::deque<SentReplyEntry>& entries = Record();
  std::string wanted = DigestText(digest);
  if (SentReplies.InPlace) {
    bool done = false;
    bool written = MarkInPlace(entries, wanted, digest.Value, mark, done);
    if (done) return written;
  }
  std::erase_if(entries, [&](const SentReplyEntry& entry) { return entry.Key == digest.Value; });
  if (mark != ReplyMark::kNone) entries.push_back(Entry(wanted, mark));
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
  const HandOffForm& form = ChosenHandOffForm();
  bool server_tells = form.CopiesToldApart(target);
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
    case HandOffResult::kTaken: {
      NoteHandedOver(digest);
      std::optional<std::string> id = form.TakenId();
      CountReply(ReplyOutcome::kHandedOver, id ? "as " + *id : std::string());
      return true;
    }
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
