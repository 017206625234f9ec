#include "source/spool_source.h"

#include "base/door_session.h"
#include "platform/dos_find.h"

SpoolSourceState SpoolSource;

namespace {

// Enough files opened ahead to keep a disk that serves many requests at once
// busy (the platform holds fewer when the limit of open files is low).
constexpr std::size_t kFilesAhead = 256;

// The message directory held open (opened first when it is another one than
// the one held); nullptr, errno set, when it cannot be opened.
DosDirectory* KeptDirectory(std::string_view directory) {
  SpoolSourceState& kept = SpoolSource;
  if (kept.Directory == nullptr || kept.DirectoryPath != directory) {
    CloseSpoolDirectory();
    kept.Directory.reset(DosOpenDirectory(directory));
    if (kept.Directory == nullptr) return nullptr;
    kept.DirectoryPath = directory;
  }
  return kept.Directory.get();
}

class Spool final : public MessageSource {
 public:
  ListOutcome List(const ScanRecord& area, int32_t, MessageSink& sink) override {
    const bool email = area.Number == ScanRecord::kEmailArea;
    const std::string wildcard = email ? std::string(Session.UserId.view()) + ".*" : std::string("*.");
    // The area is listed through the handle its messages are opened by next;
    // an area whose directory does not open has no messages.
    DosDirectory* directory = KeptDirectory(area.Directory.view());
    DosFind find;
    for (bool more = directory != nullptr && find.First(directory, wildcard); more; more = find.Next()) {
      if (!sink.Take(find.Name())) return ListOutcome::kStopped;
    }
    return ListOutcome::kListed;
  }

  // The files to be packed next are opened ahead, the system bringing them
  // in from the disk meanwhile; a file that is gone fails at its open, as it
  // would without.
  std::size_t FetchAhead() const override { return kFilesAhead; }
  FetchOutcome Fetch(const ScanRecord& area, const std::string_view* names, std::size_t count) override {
    // Only an area's own files are opened ahead: email's names are numbers
    // of the caller's files.
    if (area.Number != ScanRecord::kEmailArea) {
      if (DosDirectory* directory = KeptDirectory(area.Directory.view())) DosReadAheadIn(directory, names, count);
    }
    return FetchOutcome::kReady;
  }

  bool Open(const ScanRecord& area, std::string_view name, MessageStream& stream) override {
    // An area's own file whose name holds no separator is the kept
    // directory's entry of that name, as its path would say: it is opened
    // with no path made for it.
    if (area.Number != ScanRecord::kEmailArea && !name.empty() && name.find_first_of("/\\") == std::string_view::npos) {
      if (DosDirectory* directory = KeptDirectory(area.Directory.view())) {
        stream.HoldFile(DosOpenListed(directory, name));
        return stream.IsOpen();
      }
    }
    std::string path;
    Place(area, name, path);
    std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos || slash + 1 == path.size()) {
      stream.HoldFile(DosOpenRegular(path, "rb"));
    } else if (DosDirectory* directory = KeptDirectory(std::string_view(path.data(), slash))) {
      stream.HoldFile(DosOpenListed(directory, std::string_view(path).substr(slash + 1)));
    } else {
      stream.HoldFile(DosOpenRegular(path, "rb"));
    }
    return stream.IsOpen();
  }

  void Place(const ScanRecord& area, std::string_view name, std::string& path) override {
    path = area.Directory.view();
    path += '/';
    if (area.Number == ScanRecord::kEmailArea) {
      path += Session.UserId.view();
      path += '.';
    }
    path += name;
  }

  // The directory stays open: the next area, or a second pass over this one,
  // may be the same directory.
  void EndArea() override {}

  std::string FailureText() const override { return {}; }
};

}  // namespace

MessageSource& SpoolMessageSource() {
  static Spool spool;
  return spool;
}

void CloseSpoolDirectory() {
  SpoolSource.Directory.reset();
  SpoolSource.DirectoryPath.clear();
}
