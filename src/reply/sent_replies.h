// The caller's record of replies already handed over, so that a packet sent
// again (readers resend when the caller is unsure it went through, and a run
// cut off in the hand-off leaves the packet to be sent again) posts nothing
// twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "reply/reply_target.h"

struct DosStream;

/// What the record says of one reply.
enum class ReplyMark {
  kNone,             // not in the record: never handed over, or refused
  kBeingHandedOver,  // written before the program ran; no word since that it returned
  kSent,             // the program took it (or the news server had it already)
};

/// One line of the record: a reply's digest and its mark.
struct SentReplyEntry {
  std::string Digest;  // 16 hex digits
  ReplyMark Mark = ReplyMark::kSent;
  int32_t Slot = -1;   // its place among the record's lines of replies sent; -1 for any other
  uint64_t Key = 0;    // the digest's value, which the record is searched by
};

/// The caller's record as last read or written, and the file it belongs to.
/// The replies sent are a ring of lines of one length, the oldest overwritten
/// once it is full; lines of replies being handed over follow it. Each mark
/// changes the file in place; a record in any other form (an older door's,
/// or one cut short) is rewritten whole at its first change.
struct SentRepliesState {
  std::string Path;
  std::deque<SentReplyEntry> Entries;  // oldest first
  bool InPlace = false;  // the file is as described above, and may be changed in place
  bool Pending = false;  // the last entry is the record's last line, being handed over
  int32_t Slots = 0;     // lines in the ring
  int32_t HandingLines = 0;  // lines of being handed over after the ring
  int32_t Next = 0;      // the line a reply sent takes once the ring is full
  bool Lap = false;      // the round of the ring that line is written in
  int32_t Holds = 0;     // SentRepliesHolds alive
  DosStream* File = nullptr;  // the record as a hold keeps it open for its changes in place
};

/// The record held for the run.
extern SentRepliesState SentReplies;

/// While one lives, the record once opened for a change in place stays open
/// (and locked) for the next, and is closed when the last hold ends; without
/// one, each change opens and closes it. An import changes it twice a reply.
/// Whatever is written, and when it is put on disk, is the same either way.
class SentRepliesHold {
 public:
  SentRepliesHold();
  ~SentRepliesHold();
  SentRepliesHold(const SentRepliesHold&) = delete;
  SentRepliesHold& operator=(const SentRepliesHold&) = delete;
};

/// A digest of one reply: its target, recipient or newsgroup, subject and the
/// text it hands over.
struct ReplyDigest {
  uint64_t Value = 14695981039346656037ull;
};

/// Adds one field (its length first, so fields cannot run into each other).
void AddDigestField(ReplyDigest& digest, std::string_view field);
/// Adds bytes of the reply's text.
void AddDigestText(ReplyDigest& digest, const uint8_t* bytes, std::size_t count);
/// The digest as the record writes it: 16 lower-case hex digits.
std::string DigestText(const ReplyDigest& digest);
/// The record's DOS path: TESSARY.RPL in the caller's Waffle user directory.
std::string SentRepliesPath();
/// Reads the caller's record afresh; each import starts with it, so that what
/// another run wrote meanwhile counts.
void LoadSentReplies();
/// What the caller's record says of this reply.
ReplyMark RecordedMark(const ReplyDigest& digest);
/// True when the caller's record holds this digest as sent.
bool HandedOverBefore(const ReplyDigest& digest);
/// Sets the reply's mark in the caller's record (kNone takes it out), keeping
/// the newest entries only, and puts the change on disk (one write and one
/// flush to disk, or the record rewritten whole when it is in another form).
/// False, with the log told, when the record could not be written.
bool MarkReply(const ReplyDigest& digest, ReplyMark mark);
/// Adds the digest to the caller's record as sent.
void NoteHandedOver(const ReplyDigest& digest);
/// Hands the written hand-off file over unless the record says this reply was
/// handed over before; counts the outcome. True when it was handed over now.
bool HandOverOnce(ReplyTarget target, std::string_view address, const ReplyDigest& digest);
/// Removes what a run killed while writing left behind of the caller's files:
/// the record's temporary files in the user directory and the caller's
/// temporary copies in Refused. Only run under the caller's lock.
void RemoveReplyLeftovers();
