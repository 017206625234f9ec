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
bool ConfirmOverwrite() {
  ConsoleWrite("Target exists. Overwrite? ");
  int key = ConsoleReadKey();
  if (key >= 0) ConsoleWrite(std::string(1, static_cast<char>(key)));
  ConsoleWrite("\n");
  return key == 'y' || key == 'Y';
}

// A plain file is copied under a name of its own beside the target ("$$$"
// added) and renamed into place once whole, so that a run killed in the
// middle never leaves a part of a file under the target's name. A device is
// written in place.
bool InPlace(std::string_view target) {
  DosFind plain;
  return DosExists(target) && !plain.First(target);
}

DosStream* CreatePartial(const std::string& partial) {
  DosStream* out = DosCreateNew(partial);
  // What a killed copy left behind under this name is only ever a part.
  if (out == nullptr && errno == kExists && DosRemove(partial) == 0) out = DosCreateNew(partial);
  return out;
}

// partial is the new name the copy went to, or empty for a device written in place.
int Failed(DosStream* in, DosStream* out, void* buffer, const std::string& partial, int error) {
  DosClose(in);
  if (out != nullptr) DosClose(out);
  // A part of a file must not pass for a copy of it.
  if (!partial.empty()) DosRemove(partial);
  DosFree(buffer);
  return error != 0 ? error : 5;
}

}  // namespace

int CopyFile(std::string_view source, std::string_view target) {
  DosStream* in = DosOpen(source, "rb");
  if (in == nullptr) return errno;
  if (DosExists(target) && !ConfirmOverwrite()) {
    DosClose(in);
    return kExists;
  }
  const std::string partial = InPlace(target) ? std::string() : std::string(target) + ".$$$";
  DosStream* out = partial.empty() ? DosOpen(target, "wb") : CreatePartial(partial);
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
    if (buffer == nullptr) return Failed(in, out, nullptr, partial, kNoMemory);
  }
  if (size > 0) {
    for (;;) {
      std::size_t n = DosRead(in, buffer, size);
      if (n < size && DosError(in)) return Failed(in, out, buffer, partial, errno);
      if (n == 0) break;
      if (DosWrite(out, buffer, n) != n) return Failed(in, out, buffer, partial, errno);
    }
  }
  DosClose(in);
  DosFree(buffer);
  if (DosClose(out) != 0 || (!partial.empty() && DosReplaceFile(partial, target) != 0)) {
    int error = errno;
    if (!partial.empty()) DosRemove(partial);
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
