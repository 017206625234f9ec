// The caller's last-read pointers: the new join file, its replacement of the
// join file, and removing read email.
#pragma once

#include <string_view>

/// Writes the current area's join lines with its new pointer into the new join file.
void WriteJoinLine();

/// After the last area: carries the join lines of areas outside the scan list
/// into the new join file unchanged and puts the new join file on disk.
void FinishNewJoinFile();

/// Puts the complete new join file in the join file's place.
void ReplaceJoinFile();

/// Throws the new join file away; the join file stays as it was.
void DiscardNewJoinFile();

/// Remembers an email message (the number after the dot) that went into the packet.
void NotePackedEmail(std::string_view number);

/// Deletes the caller's email files that went into the sent packet.
void RemoveReadEmail();

/// Back to the start state.
void ResetJoinFile();
