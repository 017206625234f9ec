// The door killed outright at points of a QWK download: whatever the moment,
// the caller's join file is the old one or the new one, email goes only with
// a replaced join file, and the next run starts clean and works.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include "faults/fault_fixture.h"

namespace {

enum class Point { kScan, kPack, kConfirm, kSend, kAfterSend, kJoinReplaced, kEmailRemoval };

struct KillCase {
  const char* name;
  Point point;
};

ino_t Inode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class KillTest : public FaultTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KillTest, JoinFileAndEmailSurviveAndTheNextRunWorks) {
  const Point point = GetParam().point;
  // Enough email that removing it takes a while, for the kill that lands there.
  MakeBoard(30, 20, point == Point::kEmailRemoval || point == Point::kJoinReplaced ? 1500 : 20);
  const std::string done = dir / "marks/tssend.done";
  // A transfer that went well: every file sent and gone from the directory.
  const std::string sent = "rm -f -- \"${1%/*}\"/*\ntouch " + done;
  WriteBatch("tspack", point == Point::kPack);
  WriteBatch("tssend", point == Point::kSend, sent);

  PtyCaller caller;
  StartRemote(caller);
  caller.Send("k");
  ASSERT_TRUE(caller.WaitFor("Email WILL be deleted"));
  ASSERT_TRUE(caller.WaitFor("-> "));
  const ino_t old_join = Inode(dir / "waffle/user/JOE/JOIN");
  caller.Send("d");
  pid_t batch = -1;
  switch (point) {
    case Point::kScan:
      ASSERT_TRUE(caller.WaitFor("[   10]")) << caller.Received();
      break;
    case Point::kPack:
      batch = WaitForBatch("tspack");
      ASSERT_GT(batch, 0) << caller.Received();
      break;
    case Point::kConfirm:
      ASSERT_TRUE(caller.WaitFor("[y,n,H] -> ")) << caller.Received();
      break;
    case Point::kSend:
      ASSERT_TRUE(caller.WaitFor("[y,n,H] -> ")) << caller.Received();
      caller.Send("y");
      batch = WaitForBatch("tssend");
      ASSERT_GT(batch, 0) << caller.Received();
      break;
    case Point::kAfterSend:
    case Point::kJoinReplaced:
    case Point::kEmailRemoval: {
      ASSERT_TRUE(caller.WaitFor("[y,n,H] -> ")) << caller.Received();
      caller.Send("y");
      // The door waits 3 s around taking the line back; the kill lands in that
      // pause, as soon as the new join file has taken the old one's place, or
      // as soon as the first email file is gone.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
      for (;;) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << caller.Received();
        if (point == Point::kAfterSend) {
          if (PathExists(done)) break;
        } else if (point == Point::kJoinReplaced) {
          if (Inode(dir / "waffle/user/JOE/JOIN") != old_join) break;
        } else if (Inode(dir / "waffle/user/JOE/JOIN") != old_join && Email().size() < 1500) {
          break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      break;
    }
  }
  kill(caller.Pid(), SIGKILL);
  KillPid(batch);
  EXPECT_EQ(caller.WaitExit(), 128 + SIGKILL);
  EXPECT_FALSE(HasSanitizerReport(caller.LocalErrors())) << caller.LocalErrors();

  ExpectJoinAndEmailSound();
  if (point == Point::kAfterSend) {
    // Sent, but not yet taken: the new join file waits beside the old one.
    EXPECT_EQ(ReadFile(dir / "waffle/user/JOE/JOIN"), OldJoin());
    EXPECT_EQ(ReadFile(dir / "waffle/user/JOE/JOIN.NEW"), NewJoin());
  }
  if (point == Point::kJoinReplaced || point == Point::kEmailRemoval) {
    EXPECT_EQ(ReadFile(dir / "waffle/user/JOE/JOIN"), NewJoin());
  }
  ExpectNextRunWorks();
}

const KillCase kKillCases[] = {
    {"DuringTheScan", Point::kScan},
    {"WhilePacking", Point::kPack},
    {"AtTheDownloadQuestion", Point::kConfirm},
    {"WhileSending", Point::kSend},
    {"AfterSendingBeforeTheJoinFileIsReplaced", Point::kAfterSend},
    {"AsTheJoinFileIsReplaced", Point::kJoinReplaced},
    {"WhileRemovingEmail", Point::kEmailRemoval},
};

INSTANTIATE_TEST_SUITE_P(Faults, KillTest, ::testing::ValuesIn(kKillCases),
                         [](const ::testing::TestParamInfo<KillCase>& param) { return std::string(param.param.name); });

}  // namespace
