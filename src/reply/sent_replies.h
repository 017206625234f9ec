// The caller's record of replies already handed over, so that a packet sent
// again (readers resend when the caller is unsure it went through) posts
// nothing twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "reply/hand_off.h"

/// The caller's record as last read or written, and the file it belongs to.
struct SentRepliesState {
  std::string Path;
  std::deque<std::string> Entries;
};

/// The record held for the run.
extern SentRepliesState SentReplies;

/// A digest of one reply: its target, recipient or newsgroup, subject and the
/// text it hands over.
struct ReplyDigest {
  uint64_t Value = 14695981039346656037ull;
};

/// Adds one field (its length first, so fields cannot run into each other).
void AddDigestField(ReplyDigest& digest, std::string_view field);
/// Adds bytes of the reply's text.
void AddDigestText(ReplyDigest& digest, const uint8_t* bytes, std::size_t count);
/// The record's DOS path: TESSARY.RPL in the caller's Waffle user directory.
std::string SentRepliesPath();
/// Reads the caller's record afresh; each import starts with it, so that what
/// another run wrote meanwhile counts.
void LoadSentReplies();
/// True when the caller's record holds this digest.
bool HandedOverBefore(const ReplyDigest& digest);
/// Adds the digest to the caller's record, keeping the newest entries only.
void NoteHandedOver(const ReplyDigest& digest);
/// Hands the written hand-off file over unless the record says this reply was
/// handed over before; counts the outcome. True when it was handed over now.
bool HandOverOnce(ReplyTarget target, std::string_view address, const ReplyDigest& digest);
