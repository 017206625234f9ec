// Files that fail the door: a disk that fills while the packet is written, a
// log that cannot be written, message files and area directories that are not
// what they seem. Every run ends on its own, with the door's own message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include "faults/fault_fixture.h"

namespace fs = std::filesystem;

namespace {

class FileFaultTest : public FaultTest {
 protected:
  ProcessResult RunLocal(const std::string& keys, const std::string& shell_prefix = "") {
    std::vector<std::string> argv = {"/bin/sh", "-c", shell_prefix + "exec \"$0\" \"$@\"", TESSARY_BINARY,
                                     "/UJOE", "/P0", "/B19200", "Joe"};
    ProcessResult run = RunProgram(argv, dir.path(), DoorEnv(), keys, 20);
    EXPECT_FALSE(HasSanitizerReport(run.err)) << run.err;
    return run;
  }
};

// The file size limit stands in for a full disk: with SIGXFSZ ignored, a write
// past it fails with EFBIG as a write to a full disk fails with ENOSPC.
TEST_F(FileFaultTest, DiskFillingUpWhileThePacketIsWrittenIsFatalAndKeepsTheJoinFile) {
  MakeBoard(20, 20, 5);
  ProcessResult run = RunLocal("DY", "trap '' XFSZ; ulimit -f 40; ");
  const std::string log = LogLines();
  std::smatch fatal;
  ASSERT_TRUE(std::regex_search(log, fatal, std::regex("\n! Error writing ([^\n]*)\n! Error # (\\d+) \\(")))
      << log << run.err;
  EXPECT_NE(fatal[1].str().find("TMsgs"), std::string::npos) << fatal[1].str();
  EXPECT_EQ(std::stoi(fatal[2].str()), EFBIG);
  EXPECT_EQ(run.exit_code, EFBIG);
  EXPECT_NE(run.err.find("! Error writing "), std::string::npos) << run.err;
  EXPECT_EQ(log.find("Compressing"), std::string::npos);
  EXPECT_EQ(ReadFile(dir / "waffle/user/JOE/JOIN"), OldJoin());
  EXPECT_EQ(Email().size(), 5u);
  ExpectNextRunWorks();
}

struct BadFileCase {
  const char* name;
  std::string config;  ///< extra configuration lines, "@" standing for the board's directory
  std::function<void(const std::string& root)> arrange;
  int exit_code;        ///< -1: the error number that the fatal line gives
  const char* log_has;  ///< text the log must hold
  bool join_replaced;
};

void Replace(const std::string& path, const std::function<void()>& make) {
  fs::remove_all(path);
  make();
}

void Nothing(const std::string&) {}

class BadFileTest : public FileFaultTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFileTest, BadFilesGiveTheDoorsMessagesAndNoHang) {
  const BadFileCase& c = GetParam();
  MachineLock full_device(kFullDeviceLock);
  if (c.config.find("/dev/full") != std::string::npos) {
    ASSERT_TRUE(full_device.Acquire(60)) << "another test held " << kFullDeviceLock << " for 60 s";
  }
  MakeBoard(3, 5, 2);
  std::string config = c.config;
  for (std::size_t at; (at = config.find('@')) != std::string::npos;) config.replace(at, 1, dir.path());
  WriteConfig("MaxMsgsPer=5000\nMaxMsgsTotal=20000\n" + config);
  c.arrange(dir.path());
  ProcessResult run = RunLocal("DY");
  ASSERT_NE(run.exit_code, 128 + 9) << "the run did not end on its own";
  const std::string log = LogLines();
  if (c.exit_code >= 0) {
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err << log;
  } else {
    std::smatch fatal;
    ASSERT_TRUE(std::regex_search(log, fatal, std::regex("\n! Error # (\\d+) \\("))) << log;
    EXPECT_EQ(run.exit_code, std::stoi(fatal[1].str()));
    EXPECT_NE(run.exit_code, 0);
  }
  if (c.log_has != nullptr) {
    EXPECT_NE(log.find(c.log_has), std::string::npos) << log;
  }
  std::optional<std::string> join = ReadFile(dir / "waffle/user/JOE/JOIN");
  if (c.join_replaced) {
    ASSERT_TRUE(join.has_value());
    EXPECT_NE(*join, OldJoin()) << run.err << log;
  } else if (PathExists(dir / "waffle/user/JOE/JOIN")) {
    EXPECT_EQ(join, OldJoin());
  }
}

const BadFileCase kBadFileCases[] = {
    {"log directory missing", "LogFile=@/gone/t.log\n", Nothing, 1, nullptr, false},
    // A log that cannot take a line does not keep the caller from the mail.
    {"log on a full disk", "LogFile=/dev/full\n", Nothing, 0, nullptr, true},
    // A link is not followed: /proc/self/mem would open as a plain file and
    // fail on the first read.
    {"message file linked to one that cannot be read", "",
     [](const std::string& root) {
       Replace(root + "/news/a2/3", [&] { fs::create_symlink("/proc/self/mem", root + "/news/a2/3"); });
     },
     0, nullptr, true},
    {"message file that vanished, leaving a dangling link", "",
     [](const std::string& root) {
       Replace(root + "/news/a2/3", [&] { fs::create_symlink(root + "/expired/3", root + "/news/a2/3"); });
     },
     0, nullptr, true},
    {"directory in place of a message file", "",
     [](const std::string& root) { Replace(root + "/news/a2/5", [&] { fs::create_directories(root + "/news/a2/5"); }); },
     0, nullptr, true},
    {"plain file in place of an area directory", "",
     [](const std::string& root) { Replace(root + "/news/a3", [&] { WriteFile(root + "/news/a3", "not a directory"); }); },
     0, nullptr, true},
    {"user directory that is a plain file", "",
     [](const std::string& root) {
       Replace(root + "/waffle/user/JOE", [&] { WriteFile(root + "/waffle/user/JOE", "not a directory"); });
     },
     -1, "! Error opening ", false},
};

INSTANTIATE_TEST_SUITE_P(Faults, BadFileTest, ::testing::ValuesIn(kBadFileCases), ByCaseName());

}  // namespace
