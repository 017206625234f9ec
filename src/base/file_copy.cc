#include "base/file_copy.h"

#include <cerrno>
#include <string>

#include "platform/console.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"
#include "platform/dos_heap.h"

namespace {

constexpr int kNotFound = 2;
constexpr int kExists = 17;
constexpr int kNoMemory = 12;
// One piece short of 64 kB, a whole number of 256-byte pages.
constexpr int64_t kLargestPiece = 65280;

// Where a copy goes: a whole DOS path, or one entry of a directory named by
// its literal name (a name a listing gave, never read as a path).
//
// A plain file is copied under a name of its own beside the target ("$$$"
// added) and renamed into place once whole, so that a run killed in the
// middle never leaves a part of a file under the target's name. A device is
// written in place.
struct Target {
  std::string_view dir;  // empty: name is the whole path
  std::string_view name;

  std::string Partial() const { return std::string(name) + ".$$$"; }

  bool Exists() const {
    if (dir.empty()) return DosExists(name);
    DosFile there(DosOpenIn(dir, name, "rb"));
    return there != nullptr || errno != kNotFound;
  }

  bool InPlace() const {
    if (!dir.empty()) return false;
    DosFind plain;
    return DosExists(name) && !plain.First(name);
  }

  DosStream* CreateNew(const std::string& entry) const {
    return dir.empty() ? DosCreateNew(entry) : DosCreateNewIn(dir, entry);
  }

  void Remove(const std::string& entry) const {
    if (dir.empty()) {
      DosRemove(entry);
    } else {
      DosRemoveIn(dir, entry);
    }
  }

  DosStream* CreatePartial() const {
    const std::string partial = Partial();
    DosStream* out = CreateNew(partial);
    // What a killed copy left behind under this name is only ever a part.
    if (out == nullptr && errno == kExists) {
      Remove(partial);
      out = CreateNew(partial);
    }
    return out;
  }

  int PutInPlace() const {
    return dir.empty() ? DosReplaceFile(Partial(), name) : DosReplaceFileIn(dir, Partial(), name);
  }
};

// The question goes to the local console only: the caller's line is never
// asked about the sysop's files.
bool ConfirmOverwrite() {
  ConsoleWrite("Target exists. Overwrite? ");
  int key = ConsoleReadKey();
  if (key >= 0) ConsoleWrite(std::string(1, static_cast<char>(key)));
  ConsoleWrite("\n");
  return key == 'y' || key == 'Y';
}

// A file in the way of one of the door's own work files is the door's own,
// left by an earlier step: it is replaced without a question.
enum class InTheWay { kAsk, kReplace };

// Closes what the copy wrote; a part of a file must not pass for a copy of it.
int Failed(DosFile& out, const Target& target, bool in_place, int error) {
  out.reset();
  if (!in_place) target.Remove(target.Partial());
  return error != 0 ? error : 5;
}

// Copies the opened source (closed here) into the target.
int CopyInto(DosStream* source, const Target& target, InTheWay in_the_way) {
  DosFile in(source);
  if (in == nullptr) return errno;
  if (in_the_way == InTheWay::kAsk && target.Exists() && !ConfirmOverwrite()) return kExists;
  // A device named by the sysop is written in place; a work file never is, so
  // that nothing planted under its name is written through.
  const bool in_place = in_the_way == InTheWay::kAsk && target.InPlace();
  DosFile out(in_place ? DosOpen(target.name, "wb") : target.CreatePartial());
  if (out == nullptr) return errno;
  int64_t length = DosStreamLength(in.get());
  std::size_t size = static_cast<std::size_t>(length >= kLargestPiece ? kLargestPiece : length < 0 ? 0 : length);
  DosBlock<uint8_t[]> buffer(static_cast<uint8_t*>(DosAlloc(size)));
  if (buffer == nullptr) {
    size = DosHeapAvailable();
    if (size > static_cast<std::size_t>(kLargestPiece)) size = static_cast<std::size_t>(kLargestPiece);
    buffer.reset(size > 0 ? static_cast<uint8_t*>(DosAlloc(size)) : nullptr);
    if (buffer == nullptr) return Failed(out, target, in_place, kNoMemory);
  }
  if (size > 0) {
    for (;;) {
      std::size_t n = DosRead(in.get(), buffer.get(), size);
      if (n < size && DosError(in.get())) return Failed(out, target, in_place, errno);
      if (n == 0) break;
      if (DosWrite(out.get(), buffer.get(), n) != n) return Failed(out, target, in_place, errno);
    }
  }
  in.reset();
  buffer.reset();
  if (DosClose(out.release()) != 0 || (!in_place && target.PutInPlace() != 0)) {
    int error = errno;
    if (!in_place) target.Remove(target.Partial());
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
