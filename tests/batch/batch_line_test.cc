// The shipped transfer batch files reach the caller's line on whatever
// descriptor the door was given it, under Debian's /bin/sh (dash), which takes
// only one digit after <& and >&.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "transfer/line_peer.h"

extern char** environ;

namespace {

// Runs dash on the batch file with the door's end of the line as descriptor
// line_fd and stdin from /dev/null; its exit code, -1 when it ran past 60 s.
int RunBatchOnLine(const std::string& batch, const std::vector<std::string>& args, const std::string& cwd,
                   int door_fd, int line_fd) {
  std::vector<std::string> argv = {"/bin/dash", std::string(TESSARY_SOURCE_DIR) + "/batch/" + batch};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = {"FOSSIL_LINE=fd:" + std::to_string(line_fd), "PATH=/usr/bin:/bin"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (door_fd != line_fd) posix_spawn_file_actions_adddup2(&actions, door_fd, line_fd);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> args_c, env_c;
  for (const std::string& a : argv) args_c.push_back(const_cast<char*>(a.c_str()));
  args_c.push_back(nullptr);
  for (const std::string& e : env) env_c.push_back(const_cast<char*>(e.c_str()));
  env_c.push_back(nullptr);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, args_c[0], &actions, nullptr, args_c.data(), env_c.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int DoorEnd(const LinePeer& peer) { return std::stoi(peer.LineSetting().substr(3)); }

class BatchLineTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    WriteFile(dir / "caller/.keep", "");
    WriteFile(dir / "work/TComp1/.keep", "");
    std::remove((dir / "work/TComp1/.keep").c_str());
  }
  ScopedTempDir dir;
};

TEST_P(BatchLineTest, ThePacketIsSentOnTheGivenDescriptor) {
  std::string packet;
  for (int i = 0; i < 20000; ++i) packet += static_cast<char>(i * 13 % 256);
  WriteFile(dir / "work/TComp1/TESTBBS.QWK", packet);
  LinePeer caller({"rz", "-q"}, dir / "caller");
  EXPECT_EQ(RunBatchOnLine("tssend.bat", {"work/TComp1/TESTBBS.QWK"}, dir.path(), DoorEnd(caller), GetParam()), 0);
  caller.Finish();
  EXPECT_EQ(ReadFile(dir / "caller/TESTBBS.QWK"), packet);
  EXPECT_TRUE(ListDir(dir / "work/TComp1").empty());
}

TEST_P(BatchLineTest, TheReplyIsReceivedOnTheGivenDescriptor) {
  WriteFile(dir / "caller/TESTBBS.REP", "the caller's replies");
  LinePeer caller({"sz", "-q", "TESTBBS.REP"}, dir / "caller");
  EXPECT_EQ(RunBatchOnLine("tsrcv.bat", {"work/TComp1"}, dir.path(), DoorEnd(caller), GetParam()), 0);
  caller.Finish();
  EXPECT_EQ(ReadFile(dir / "work/TComp1/TESTBBS.REP"), "the caller's replies");
}

// One digit, and two (beyond what dash takes in a redirection).
INSTANTIATE_TEST_SUITE_P(Transfer, BatchLineTest, ::testing::Values(3, 19),
                         [](const ::testing::TestParamInfo<int>& param) { return "Fd" + std::to_string(param.param); });

}  // namespace
