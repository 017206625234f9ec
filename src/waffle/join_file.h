// The caller's last-read pointers: the new join file, its replacement of the
// join file, and removing read email.
#pragma once

/// Writes the current area's join lines with its new pointer into the new join file.
void WriteJoinLine();

/// Puts the complete new join file in the join file's place.
void ReplaceJoinFile();

/// Throws the new join file away; the join file stays as it was.
void DiscardNewJoinFile();

/// Deletes the caller's email files that went into the sent packet.
void RemoveReadEmail();

/// Back to the start state.
void ResetJoinFile();
