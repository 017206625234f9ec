// Names a caller's archive or upload may leave in the work directories, then
// the steps that meet them: the reply unpack's clean-up when no messages
// file is found, the copy of TComp into the holding directory, and the
// emptying and removal of the work directories. Whatever the names, nothing
// outside the work and holding directories may change, and nothing planted
// may survive the removal.
//
// The input is a list of entries separated by newlines; the first byte of an
// entry says what it is (a file, a directory holding a file, or a symbolic
// link to a file or directory outside), the rest is its name ("/" in it is
// stored as "\").
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/file_copy.h"
#include "base/work_dir.h"
#include "fuzz_board.h"
#include "platform/dos_dir.h"
#include "transfer/reply_receive.h"

namespace {

using namespace fuzz_board;

constexpr char kVictimText[] = "the sysop's file";

// One directory entry by its literal name, relative to an open directory.
void Plant(int dir_fd, char kind, const std::string& name) {
  switch (kind % 4) {
    case 0: {
      int fd = openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd >= 0) {
        (void)!write(fd, "planted", 7);
        close(fd);
      }
      break;
    }
    case 1: {
      if (mkdirat(dir_fd, name.c_str(), 0755) != 0) break;
      int sub = openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (sub < 0) break;
      Plant(sub, 0, ".inside");
      close(sub);
      break;
    }
    case 2:
      (void)!symlinkat(At("outside/victim").c_str(), dir_fd, name.c_str());
      break;
    default:
      (void)!symlinkat(At("outside").c_str(), dir_fd, name.c_str());
      break;
  }
}

void PlantAll(const std::string& dir, const std::vector<std::string_view>& entries) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  for (std::string_view entry : entries) {
    if (entry.size() < 2) continue;
    std::string name(entry.substr(1));
    for (char& c : name) {
      if (c == '/') c = '\\';
      if (c == '\0') c = '\x01';
    }
    if (name == "." || name == ".." || name.size() > 200) continue;
    Plant(fd, entry[0], name);
  }
  close(fd);
}

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(dir, error)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_work_names: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Fresh();
  DosSetEnv("COMSPEC", "/bin/true");
  std::error_code ignored;
  std::filesystem::remove_all(At("hold"), ignored);
  std::filesystem::remove_all(At("tmp"), ignored);
  std::filesystem::create_directories(At("hold"));
  std::filesystem::create_directories(At("tmp"));
  Put("outside/victim", kVictimText);
  const std::vector<std::string> outside = Listing(At("outside"));
  Session.MsgDir = At("tmp") + "\\TMsgs";
  Session.CompDir = At("tmp") + "\\TComp";
  Session.LocalQWKDir = At("hold");
  std::vector<std::string_view> entries;
  for (std::string_view rest = Bytes(data, size); !rest.empty();) {
    std::size_t end = rest.find('\n');
    entries.push_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  Run([&entries] {
    PrepareWorkDir(Session.MsgDir.view());
    PrepareWorkDir(Session.CompDir.view());
    PlantAll(At("tmp/TComp"), entries);
    PlantAll(At("tmp/TMsgs"), entries);
    Session.PacketMode = packet_mode::kQwkReply;
    UnpackReplies();
    PlantAll(At("tmp/TComp"), entries);
    CopyDirectory(Session.CompDir.view(), Session.LocalQWKDir.view());
    RemoveWorkDir(Session.MsgDir.view());
    RemoveWorkDir(Session.CompDir.view());
  });
  Check(std::filesystem::read_symlink(At("outside/victim"), ignored).empty(), "the victim was replaced by a link");
  Check(ReadFile(At("outside/victim")) == kVictimText, "the victim's bytes changed");
  Check(Listing(At("outside")) == outside, "something was made or removed outside");
  Check(!std::filesystem::exists(At("tmp/TMsgs")) && !std::filesystem::exists(At("tmp/TComp")),
        "a work directory survived its removal");
  // The holding directory gets plain files only, each by its own name.
  for (const std::string& name : Listing(At("hold"))) {
    Check(std::filesystem::symlink_status(At("hold/" + name)).type() == std::filesystem::file_type::regular,
          "the holding directory got something that is not a plain file");
  }
  return 0;
}
