#include "transfer/file_copy.h"

#include <cerrno>
#include <string>

#include "platform/console.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"
#include "platform/dos_heap.h"

namespace {

constexpr int kExists = 17;
constexpr int kNoMemory = 12;
// One piece short of 64 kB, a whole number of 256-byte pages.
constexpr int64_t kLargestPiece = 65280;

// Where a copy goes: a whole DOS path, or one entry of a directory named by
// its literal name (a name a listing gave, never read as a path).
struct Target {
  std::string_view dir;  // empty: name is the whole path
  std::string_view name;

  DosStream* CreateNew() const { return dir.empty() ? DosCreateNew(name) : DosCreateNewIn(dir, name); }
  void Remove() const {
    if (dir.empty()) {
      DosRemove(name);
    } else {
      DosRemoveIn(dir, name);
    }
  }
};

// The question goes to the local console only: the caller's line is never
// asked about the sysop's files.
DosStream* AskOverwrite(const Target& target) {
  ConsoleWrite("Target exists. Overwrite? ");
  int key = ConsoleReadKey();
  if (key >= 0) ConsoleWrite(std::string(1, static_cast<char>(key)));
  DosStream* out = nullptr;
  if (key == 'y' || key == 'Y') out = target.dir.empty() ? DosOpen(target.name, "wb") : DosOpenIn(target.dir, target.name, "wb");
  ConsoleWrite("\n");
  if (out == nullptr && key != 'y' && key != 'Y') errno = kExists;
  return out;
}

// A file in the way of one of the door's own work files is the door's own,
// left by an earlier step: it goes without a question.
DosStream* Replace(const Target& target) {
  target.Remove();
  return target.CreateNew();
}

enum class InTheWay { kAsk, kReplace };

int Failed(DosStream* in, DosStream* out, void* buffer, const Target& target, int error) {
  DosClose(in);
  if (out != nullptr) {
    DosClose(out);
    // A part of a file must not pass for a copy of it.
    target.Remove();
  }
  DosFree(buffer);
  return error != 0 ? error : 5;
}

// Copies the opened source (closed here) into the target.
int CopyInto(DosStream* in, const Target& target, InTheWay in_the_way) {
  if (in == nullptr) return errno;
  DosStream* out = target.CreateNew();
  if (out == nullptr && errno == kExists) out = in_the_way == InTheWay::kAsk ? AskOverwrite(target) : Replace(target);
  if (out == nullptr) {
    int error = errno;
    DosClose(in);
    return error;
  }
  int64_t length = DosStreamLength(in);
  std::size_t size = static_cast<std::size_t>(length >= kLargestPiece ? kLargestPiece : length < 0 ? 0 : length);
  void* buffer = DosAlloc(size);
  if (buffer == nullptr) {
    size = DosHeapAvailable();
    if (size > static_cast<std::size_t>(kLargestPiece)) size = static_cast<std::size_t>(kLargestPiece);
    buffer = size > 0 ? DosAlloc(size) : nullptr;
    if (buffer == nullptr) {
      DosClose(in);
      DosClose(out);
      return kNoMemory;
    }
  }
  if (size > 0) {
    for (;;) {
      std::size_t n = DosRead(in, buffer, size);
      if (n < size && DosError(in)) return Failed(in, out, buffer, target, errno);
      if (n == 0) break;
      if (DosWrite(out, buffer, n) != n) return Failed(in, out, buffer, target, errno);
    }
  }
  DosClose(in);
  DosFree(buffer);
  if (DosClose(out) != 0) {
    int error = errno;
    target.Remove();
    return error != 0 ? error : 5;
  }
  return 0;
}

}  // namespace

int CopyFile(std::string_view source, std::string_view target) {
  return CopyInto(DosOpenRegular(source, "rb"), Target{{}, target}, InTheWay::kAsk);
}

int CopyWorkFile(std::string_view source, std::string_view target) {
  return CopyInto(DosOpenRegular(source, "rb"), Target{{}, target}, InTheWay::kReplace);
}

int CopyDirectory(std::string_view from, std::string_view to) {
  DosFind find;
  if (!find.First(std::string(from) + "\\*.*")) return 0;
  do {
    int error = CopyInto(DosOpenIn(from, find.Name(), "rb"), Target{to, find.Name()}, InTheWay::kAsk);
    if (error != 0) return error;
  } while (find.Next());
  return 0;
}
