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

// The question goes to the local console only: the caller's line is never
// asked about the sysop's files.
DosStream* AskOverwrite(std::string_view target) {
  ConsoleWrite("Target exists. Overwrite? ");
  int key = ConsoleReadKey();
  if (key >= 0) ConsoleWrite(std::string(1, static_cast<char>(key)));
  DosStream* out = nullptr;
  if (key == 'y' || key == 'Y') out = DosOpen(target, "wb");
  ConsoleWrite("\n");
  if (out == nullptr && key != 'y' && key != 'Y') errno = kExists;
  return out;
}

int Failed(DosStream* in, DosStream* out, void* buffer, std::string_view target, int error) {
  DosClose(in);
  if (out != nullptr) {
    DosClose(out);
    // A part of a file must not pass for a copy of it.
    DosRemove(target);
  }
  DosFree(buffer);
  return error != 0 ? error : 5;
}

}  // namespace

int CopyFile(std::string_view source, std::string_view target) {
  DosStream* in = DosOpen(source, "rb");
  if (in == nullptr) return errno;
  DosStream* out = DosCreateNew(target);
  if (out == nullptr && errno == kExists) out = AskOverwrite(target);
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
    DosRemove(target);
    return error != 0 ? error : 5;
  }
  return 0;
}

int CopyDirectory(std::string_view from, std::string_view to) {
  DosFind find;
  if (!find.First(std::string(from) + "\\*.*")) return 0;
  do {
    int error = CopyFile(std::string(from) + "\\" + find.Name(), std::string(to) + "\\" + find.Name());
    if (error != 0) return error;
  } while (find.Next());
  return 0;
}
