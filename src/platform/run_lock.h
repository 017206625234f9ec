// Locks one process holds on files or directories for as long as it runs:
// another process asking for one is told at once that it is taken, and the
// kernel lets go of them however the holder ends.
#pragma once

#include <string_view>

enum class RunLockResult { kTaken, kHeldElsewhere, kFailed };

/// Opens the file or directory at the DOS path (never made, never changed) and
/// takes an exclusive lock on it without waiting, beside the locks already
/// held. With own_directory the path must be a directory and a symbolic link
/// at its place is not followed. kHeldElsewhere: another open of it holds the
/// lock; kFailed: it could not be opened or locked (errno set). A lock this
/// process already holds on the same file is let go first.
RunLockResult DosTakeRunLock(std::string_view path, bool own_directory = false);

/// Lets go of every lock held; nothing when none is.
void DosReleaseRunLock();
