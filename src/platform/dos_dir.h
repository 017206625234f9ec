// DOS directory and file-name services.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// Turns a DOS path ("\" or "/" separators) into the Linux path of the file:
/// each existing component is found without regard to letter case; components
/// that do not exist are kept as written.
std::string DosResolvePath(std::string_view path);

/// Makes a directory; 0 or -1 (errno set).
int DosMkdir(std::string_view path);

/// Removes an empty directory; 0 or -1.
int DosRmdir(std::string_view path);

/// Deletes a file; 0 or -1.
int DosRemove(std::string_view path);

/// Deletes the entry called name of the directory dir (never a directory). The
/// name is one directory entry byte for byte, as a listing gave it: "\" and "/"
/// in it are never separators, and "." and ".." are refused (EINVAL); 0 or -1.
int DosRemoveIn(std::string_view dir, std::string_view name);

/// Removes everything inside a directory whatever the names (dot-files too),
/// sub-directories with all they hold, and symbolic links themselves, never
/// what they point to; the directory stays. A link in the directory's own
/// place is never followed (-1, nothing removed). 0, or -1 when something
/// could not be removed.
int DosEmptyDir(std::string_view path);

/// Makes sure the door's own directory is there as a directory of its own: a
/// symbolic link, FIFO, device or file standing at its place (in any letter
/// case) is removed, the entry itself and never what a link points to, and the
/// directory is made when missing. It must then open without following a link
/// and belong to this process's user. planted is set to what was removed
/// ("a symbolic link", ...), empty when nothing was in the way. 0, or -1
/// (errno set: EACCES when the place holds what the door cannot take as its
/// own).
int DosMakeOwnDir(std::string_view path, std::string& planted);

/// What an entry of this kind is called in a line to the sysop: "a symbolic
/// link", "a FIFO", "a device", "a socket", "a directory", "a file".
const char* DosEntryKindName(unsigned mode);

/// Renames a file; the target must not exist (DOS rename); 0 or -1.
int DosRename(std::string_view from, std::string_view to);

/// Renames a file over an existing target in one step (the target is replaced
/// atomically, and the directory entry is put on disk); 0 or -1.
int DosReplaceFile(std::string_view from, std::string_view to);

/// DosReplaceFile within one directory, both names literal entries as for
/// DosRemoveIn; 0 or -1.
int DosReplaceFileIn(std::string_view dir, std::string_view from_name, std::string_view to_name);

/// What the entry at the path is, in DosEntryKindName's words (a link is not
/// followed); nullptr when there is none.
const char* DosPathKindName(std::string_view path);

/// True when the path names a regular file itself (a symbolic link there is
/// not followed, and is no regular file).
bool DosIsRegularFile(std::string_view path);

/// True when the path names an existing file or directory.
bool DosExists(std::string_view path);

/// Length of a file in bytes, or -1.
int64_t DosFileLength(std::string_view path);

/// Makes a new unique file name in dir beginning with prefix, creating the file
/// so that the name stays taken; returns the DOS path, empty on failure.
std::string DosTempName(std::string_view dir, std::string_view prefix);
