// Directory descriptors and entry names for the platform's *at() calls: the
// name of one entry is joined to its directory by the system, never by
// building a path text that could be read another way.
#pragma once

#include <string_view>

/// Opens a DOS directory path (resolved without regard to letter case) for
/// the *at() calls; the descriptor, or -1 (errno set and noted).
int DosOpenDirectoryFd(std::string_view dir);

/// 0 when name can be one directory entry as it stands (not empty, not "."
/// or "..", no "/" or NUL in it); -1 with errno EINVAL otherwise.
int DosCheckEntryName(std::string_view name);
