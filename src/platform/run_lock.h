// A lock one process holds on a file for as long as it runs: another process
// asking for it is told at once that it is taken, and the kernel lets go of it
// however the holder ends.
#pragma once

#include <string_view>

enum class RunLockResult { kTaken, kHeldElsewhere, kFailed };

/// Opens the file or directory at the DOS path (never made, never changed) and
/// takes an exclusive lock on it without waiting. kHeldElsewhere: another open of it
/// holds the lock; kFailed: it could not be opened or locked (errno set). A
/// lock this process already holds is let go first.
RunLockResult DosTakeRunLock(std::string_view path);

/// Lets go of the lock; nothing when none is held.
void DosReleaseRunLock();
