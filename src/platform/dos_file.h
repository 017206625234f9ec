// DOS file services: buffered streams opened by C mode strings, DOS text mode,
// and the share mode every door file uses (others may read, none may write).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

/// An open stream; opaque to the door.
struct DosStream;

/// Opens a file by a mode string: "r", "w", "a", "r+", "w+", "a+", each with an
/// optional "t" (DOS text, the default) or "b" (bytes). The path may use "\" or "/"
/// and is resolved without regard to letter case. Fails (nullptr, errno set) when
/// another open stream of any process holds the file in a conflicting way: two
/// readers may share a file, a writer excludes everyone else.
DosStream* DosOpen(std::string_view path, std::string_view mode);

/// DosOpen for a file that has to be a regular file of its own: a symbolic link
/// in the last place of the path is not followed, and anything that is not a
/// regular file (a directory, a device, a pipe) does not open (EACCES).
DosStream* DosOpenRegular(std::string_view path, std::string_view mode);

/// DosOpenRegular that also takes a character device (one the sysop names, as
/// /dev/null): never through a symbolic link, never a FIFO, socket or
/// directory (EACCES).
DosStream* DosOpenNoLink(std::string_view path, std::string_view mode);

/// Opens, with a "w" or "w+" mode, a file the door makes afresh for itself:
/// whatever stands at its place and is not a directory (an old copy, a hard
/// link, a symbolic link, a FIFO, a device) is removed first, the entry itself
/// and never what a link points to, and the file is created new (O_EXCL, no
/// link followed). planted is set to what was removed when that was not a
/// regular file, else left empty. A directory at the place does not open
/// (EACCES).
DosStream* DosCreateOwn(std::string_view path, std::string_view mode, std::string& planted);

/// A file's identity on its file system, to know it again at its place.
struct DosFileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;  // 0: no file
};

/// DosCreateOwn for a file made again and again at one place: when what
/// stands there is still the regular file own names (the one this call made
/// last), with no other link and open nowhere else, it is written over from
/// its start and cut where the writing ended at its close, instead of being
/// removed and made anew (on a file system without a journal each new file
/// costs a search past the inodes freed lately). The stream must be written
/// in order from its start. own is set to the file made.
DosStream* DosCreateOwnAgain(std::string_view path, std::string_view mode, std::string& planted,
                             DosFileIdentity& own);

/// DosOpenRegular for the entry called name of the directory dir. The name is
/// one directory entry byte for byte, as a listing gave it: "\" and "/" in it
/// are never separators, and a name holding "/" or equal to "." or ".." does
/// not open (EINVAL). This is the one open of a directory's entry by name; a
/// message file that a listing gave opens with DosOpenListed (letter case
/// forgiven there, for the caller's email), a file of the door's own work
/// directory with DosOpenOwnIn.
DosStream* DosOpenIn(std::string_view dir, std::string_view name, std::string_view mode);

/// Flushes and closes; 0, or -1 with errno set when buffered data could not be
/// written. A stream that DosCloseAll has closed already is only freed here, and
/// the result is the one that close had.
int DosClose(DosStream* stream);

/// Closes the file of every stream that is still open (the door's close-all
/// step) and marks each stream closed; the stream itself stays for its holder's
/// DosClose, so an owner that outlives this call frees it without a second
/// close. Reads and writes of a closed stream fail (EBADF).
void DosCloseAll();

/// Number of streams currently open (for checks that nothing leaks).
int DosOpenCount();

/// Number of streams not yet freed: the open ones and those DosCloseAll closed
/// that still wait for their holder's DosClose (for checks that nothing leaks).
int DosStreamsHeld();

/// The deleter of DosFile: DosClose, its result dropped. Where the result of
/// the close matters, the owner hands the stream over: DosClose(file.release()).
struct DosStreamCloser {
  void operator()(DosStream* stream) const { DosClose(stream); }
};

/// An open stream with one owner, closed on every way out of the owner's scope.
using DosFile = std::unique_ptr<DosStream, DosStreamCloser>;

/// Reads up to size bytes; text mode turns CR LF into "\n" and stops at Ctrl-Z.
size_t DosRead(DosStream* stream, void* buffer, size_t size);

/// Writes size bytes; text mode stores each "\n" as CR LF. Returns the bytes taken;
/// fewer than size means a write error (errno set, DosError true).
size_t DosWrite(DosStream* stream, const void* buffer, size_t size);

/// Writes a text; 0 on success, -1 on a write error.
int DosPuts(DosStream* stream, std::string_view text);

/// Reads one character (after text-mode translation); -1 at end of file or error.
int DosGetc(DosStream* stream);

/// Reads a line as fgets does: at most size - 1 characters, stopping after "\n".
/// The result is zero-terminated. False when nothing could be read.
bool DosGets(DosStream* stream, char* buffer, int size);

/// Moves the position (SEEK_SET 0, SEEK_CUR 1, SEEK_END 2); 0 or -1.
int DosSeek(DosStream* stream, int64_t offset, int whence);
constexpr int kDosSeekSet = 0, kDosSeekCur = 1, kDosSeekEnd = 2;

/// The position as a byte offset in the file.
int64_t DosTell(DosStream* stream);

/// End of file was reached by a read.
bool DosEof(DosStream* stream);

/// A read or write error happened on this stream.
bool DosError(DosStream* stream);

/// Writes buffered data to the file; 0 or -1.
int DosFlush(DosStream* stream);

/// Flushes and asks the system to put the file on disk; 0 or -1.
int DosCommit(DosStream* stream);

/// Flushes and puts the file's bytes and length on disk, not its times; 0 or -1.
int DosCommitData(DosStream* stream);

/// Flushes and cuts the file (or extends it with zeros) to length bytes; 0 or -1.
int DosSetLength(DosStream* stream, int64_t length);

/// Sets the size of the stream's buffer (full buffering).
void DosSetBuffer(DosStream* stream, size_t size);

/// Length of the open file in bytes.
int64_t DosStreamLength(DosStream* stream);

/// A directory held open so that files in it are opened without walking the
/// path again; opaque to the door.
struct DosDirectory;

/// Opens a directory (found without regard to letter case); nullptr, errno
/// set, when there is none.
DosDirectory* DosOpenDirectory(std::string_view path);

/// Closes a directory handle (nullptr is allowed).
void DosCloseDirectory(DosDirectory* directory);

/// The deleter of DosDirectoryHandle.
struct DosDirectoryCloser {
  void operator()(DosDirectory* directory) const { DosCloseDirectory(directory); }
};

/// An open directory with one owner.
using DosDirectoryHandle = std::unique_ptr<DosDirectory, DosDirectoryCloser>;

/// Opens for reading, as bytes, a message file that a search of the directory
/// listed (DosFind gives regular files only): the name as written, or, only
/// when it is not there so and holds no "\", found without regard to letter
/// case. It takes no share lock, since no writer of a board's message files
/// takes one (docs/design.md, "Files"), and makes no fstat: the listing said
/// what the file is, and the end of a regular file is the first read that
/// gives fewer bytes than it asked for. A read that does not settle both (the
/// first read giving nothing or all it asked for, or one that would wait)
/// looks at the file; what is then no regular file fails that read (EACCES),
/// so an entry put in the listed one's place is never read on and on. A
/// symbolic link does not open (EACCES), a FIFO cannot hold the open.
DosStream* DosOpenListed(DosDirectory* directory, std::string_view name);

/// Opens the listed message files named (in the order they will be read,
/// the first to be read next) ahead of DosOpenListed, which takes them, and
/// asks the system to bring each one's contents in meanwhile
/// (POSIX_FADV_WILLNEED), so that files not in memory come from the disk many
/// at a time instead of one small read after another; while the files looked
/// at (one in sixteen) are in memory already, none is asked for. Held open at most
/// DosReadAheadLimit() at once, by descriptor alone (no stream, no buffer);
/// what was opened ahead and is not the next names any more is closed. A name
/// that does not open is left to DosOpenListed, which fails on it as before.
void DosReadAheadIn(DosDirectory* directory, const std::string_view* names, std::size_t count);

/// The most files DosReadAheadIn holds open at once for a directory: 256, or
/// an eighth of the process's limit of open files when that is lower, as the
/// limit is at the directory's first read-ahead.
std::size_t DosReadAheadLimit();

/// DosOpen of a file the door makes in its own work directory: the directory
/// is found without regard to letter case, the name is used as written (no
/// other spelling of it can be there), so no listing is searched.
DosStream* DosOpenOwn(std::string_view directory, std::string_view name, std::string_view mode);

/// A file the door makes in its own work directory and alone writes in this
/// run, opened relative to the held handle under its name as written, with no
/// share lock: nothing else opens the door's work files for writing while it
/// runs (docs/design.md, "Files").
DosStream* DosOpenOwnIn(DosDirectory* directory, std::string_view name, std::string_view mode);

/// Creates a file only when it does not exist yet (O_CREAT|O_EXCL), binary, for
/// writing; errno 17 (EEXIST) when it exists.
DosStream* DosCreateNew(std::string_view path);

/// DosCreateNew for the entry called name of dir, the name taken as DosOpenIn
/// takes it.
DosStream* DosCreateNewIn(std::string_view dir, std::string_view name);
