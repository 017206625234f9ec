// The caller's last-read pointers: the new join file, its replacement of the
// join file, and removing read email.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

/// Writes the current area's join lines with its new pointer into the new join file.
void WriteJoinLine();

/// After the last area: carries the join lines of areas outside the scan list
/// into the new join file unchanged and puts the new join file on disk.
void FinishNewJoinFile();

/// Puts the complete new join file in the join file's place.
void ReplaceJoinFile();

/// Puts these lines (whole, without line ends) in the join file's place as a
/// download does: the new join file written and committed, then one rename
/// over the join file. Then opens an empty new join file for a later download
/// and forgets the held join lines, so they are read again. False, with the
/// join file as it was, when any step fails.
bool ReplaceJoinLines(const std::vector<std::string>& lines);

/// Throws the new join file away; the join file stays as it was.
void DiscardNewJoinFile();

/// Remembers an email message (the number after the dot) that went into the packet.
void NotePackedEmail(std::string_view number);

/// Deletes the caller's email files that went into the sent packet.
void RemoveReadEmail();

/// What the new join file's writer keeps during a run.
struct NewJoinState {
  /// The new join file may replace the join file only when every line reached
  /// the disk; a partial one would lose the caller's pointers.
  bool Complete = false;
  bool Failed = false;
  /// Email is removed only after the join file was replaced.
  bool Replaced = false;
  /// The email messages (numbers after the dot) that went into the packet.
  std::unordered_set<std::string> PackedEmail;
};

/// The new join file's state for the run.
extern NewJoinState NewJoin;
