// The run's work directories (TScan, TMsgs, TComp): made empty at the start
// and between uploads, removed at the end.
#pragma once

#include <string_view>

/// Makes sure the directory is there as the door's own: a link, FIFO, device or
/// file planted in its place is removed (never what it points to) and logged,
/// and the directory made. Ends the run through Fatal when the place holds what
/// the door cannot take as its own (another user's directory).
void MakeOwnWorkDir(std::string_view directory);

/// MakeOwnWorkDir, then deletes everything in the directory; the directory
/// itself stays, so that the run's lock on it holds.
int PrepareWorkDir(std::string_view directory);

/// Deletes the plain files in the directory and removes it; nothing when this
/// run was turned away by another run's lock (KeepWorkDirs).
int RemoveWorkDir(std::string_view directory);
