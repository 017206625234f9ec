// A local caller's reply packet uploaded by the real door short of resources:
// few file descriptors, or a work file system that is full. Whatever fails,
// the packet is renamed only once every reply in it was dealt with, and after
// a second upload with the resources back each reply has been handed over
// once, or kept for the sysop: none is lost, none goes twice.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "faults/fault_fixture.h"
#include "reply_e2e/reply_e2e_fixture.h"

namespace fs = std::filesystem;

namespace {

// A tmpfs of a few dozen kilobytes mounted on a directory of the test's own,
// unmounted on every way out of the test.
class SmallFileSystem {
 public:
  SmallFileSystem() = default;
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  ~SmallFileSystem() {
    if (!path_.empty()) umount2(path_.c_str(), MNT_DETACH);
  }
  /// "" when mounted, else why not.
  std::string Mount(const std::string& path, int kilobytes) {
    fs::create_directories(path);
    std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
    if (mount("tessary-test", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      return std::string("mount -t tmpfs failed: ") + std::strerror(errno);
    }
    path_ = path;
    return "";
  }

 private:
  std::string path_;
};

struct ResourceCase {
  const char* name;
  int descriptors;   // ulimit -n for the first run; 0: not limited
  int work_fs_kb;    // size of the work file system for the first run; 0: the test's own disk
  bool stays;        // the first run must leave the packet where it is
  const char* told;  // what the first run's log must say, or nullptr
};

// Text that compresses well: the archive stays small, the messages file and
// the hand-off file do not.
std::string Filler(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "Line " + std::to_string(i) + " of a long reply, much like the others.\xE3";
  return text;
}

// The sanitizers' runtime opens descriptors of its own: its check of a virtual
// call reads the object through a pipe, and with none left it reports the
// door's first virtual call as a call on no object. Under the sanitizers the
// limits are that much higher, so the door still runs out where it would.
#ifdef __SANITIZE_ADDRESS__
constexpr int kSanitizerDescriptors = 4;
#else
constexpr int kSanitizerDescriptors = 0;
#endif

class ReplyResourceTest : public FaultTest, public ::testing::WithParamInterface<ResourceCase> {
 protected:
  ProcessResult Upload(int descriptors) {
    std::vector<std::string> env = DoorEnv();
    env.push_back("FOSSIL");
    // Descriptors the test runner left open would count against the limit.
    std::string prefix = descriptors > 0 ? "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n " +
                                               std::to_string(descriptors + kSanitizerDescriptors) + "; "
                                         : "";
    ProcessResult run = RunProgram({"/bin/sh", "-c", prefix + "exec \"$0\" \"$@\"", TESSARY_BINARY, "/UJOE", "/P0",
                                    "/B19200", "Joe"},
                                   dir.path(), env, "uq", 60);
    EXPECT_FALSE(HasSanitizerReport(run.err)) << run.err;
    return run;
  }
  // How many times a reply with this subject reached a program, and how many
  // copies of it are kept in Refused.
  int Delivered(const std::string& subject) const {
    int n = 0;
    for (const HandOff& h : RecordedHandOffs(dir / "record")) n += h.input.find("Subject: " + subject) != std::string::npos;
    return n;
  }
  int Kept(const std::string& subject) const {
    int n = 0;
    for (const std::string& name : ListDir(dir / "tmp/Refused")) {
      n += ReadFile(dir / ("tmp/Refused/" + name)).value_or("").find("Subject: " + subject) != std::string::npos;
    }
    return n;
  }
};

TEST_P(ReplyResourceTest, NoReplyIsLostOrHandedOverTwice) {
  const ResourceCase& c = GetParam();
  MakeBoard(2, 1, 0);
  WriteStandIns(dir / "bin", dir / "record");
  const std::vector<std::string> subjects = {"First", "Long one", "Lunch"};
  std::string packet = FirstBlock("TESTBBS") + Reply(ReplyHeaderFields(' ', "1", "ALL", "First", ""), "Short.\xE3") +
                       Reply(ReplyHeaderFields(' ', "2", "ALL", "Long one", ""), Filler(800)) +
                       Reply(ReplyHeaderFields('+', "0", "BOB", "Lunch", ""), "To: bob\xE3Noon.\xE3");
  ZipArchive(dir / "hold/TESTBBS.REP", {{"TESTBBS.MSG", packet}}, dir / "stage");

  {
    SmallFileSystem work;
    if (c.work_fs_kb > 0) {
      if (geteuid() != 0) GTEST_SKIP() << "SMALL FILE SYSTEM TEST SKIPPED: mounting a tmpfs needs root";
      std::string failed = work.Mount(dir / "tmp", c.work_fs_kb);
      if (!failed.empty()) GTEST_SKIP() << "SMALL FILE SYSTEM TEST SKIPPED: " << failed;
    }
    ProcessResult first = Upload(c.descriptors);
    EXPECT_NE(first.exit_code, 128 + 9) << "the run did not end on its own";
    if (c.stays) {
      EXPECT_EQ(ListDir(dir / "hold"), std::vector<std::string>{"TESTBBS.REP"}) << LogLines();
    }
    if (c.told != nullptr) {
      EXPECT_NE(LogLines().find(c.told), std::string::npos) << LogLines();
    }
    // A packet left behind by an upload that began is explained to the caller
    // (the log may have no descriptor left to be opened with).
    if (ListDir(dir / "hold") == std::vector<std::string>{"TESTBBS.REP"} &&
        first.out.find("Begin uploading reply packet") != std::string::npos) {
      EXPECT_NE(first.out.find("Your reply file stays where it is, for your next upload.\n"), std::string::npos)
          << first.out;
    }
  }

  ProcessResult second = Upload(0);
  EXPECT_EQ(second.exit_code, 0) << second.err << LogLines();
  EXPECT_EQ(ListDir(dir / "hold"), std::vector<std::string>{"TESTBBS.RE~"}) << LogLines();
  for (const std::string& subject : subjects) {
    EXPECT_LE(Delivered(subject), 1) << subject << "\n" << LogLines();
    EXPECT_GE(Delivered(subject) + Kept(subject), 1) << subject << "\n" << LogLines();
  }
}

const ResourceCase kResourceCases[] = {
    // The unpacker runs out of descriptors; how far the door gets before it
    // does depends on the build (a sanitizer takes some of its own).
    {"8 file descriptors", 8, 0, false, nullptr},
    {"10 file descriptors", 10, 0, false, nullptr},
    {"12 file descriptors", 12, 0, false, nullptr},
    {"a work file system too small for the messages file", 0, 16, true, "! Couldn't find proper .MSG file"},
    {"a work file system that fills while a reply is handed over", 0, 64, true,
     "! Import stopped: 2 replies left for the next upload"},
};

INSTANTIATE_TEST_SUITE_P(Faults, ReplyResourceTest, ::testing::ValuesIn(kResourceCases), ByCaseName());

}  // namespace
