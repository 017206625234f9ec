#include "faults/fault_fixture.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "qwk/packet_check.h"
#include "support/menu_prompt.h"

namespace fs = std::filesystem;

namespace {

std::string Message(const std::string& area, int n) {
  return MessageFile({{"Path", "board!joe"},
                      {"From", "joe@board (Joe)"},
                      {"Subject", area + " number " + std::to_string(n)},
                      {"Date", "Mon, 21 Dec 2026 10:49:25 GMT"}},
                     "This is message " + std::to_string(n) + " of " + area + ".\n");
}

}  // namespace

// "runtime error" is the undefined behaviour sanitizer's wording, which lacks the "ERROR:" prefix
// of the other two.
bool HasSanitizerReport(const std::string& err) {
  return err.find("ERROR: AddressSanitizer") != std::string::npos ||
         err.find("ERROR: LeakSanitizer") != std::string::npos || err.find("runtime error") != std::string::npos;
}

// The guard matters because kill() takes 0 as the caller's own process group and -1 as every
// process it may signal, and -1 is what WaitForBatch returns on timeout.
void KillPid(pid_t pid) {
  if (pid > 0) kill(pid, SIGKILL);
}

// Climbs from the shell through its parents. The greedy sed drops everything up to the last ") "
// in stat, so a command name with spaces or brackets cannot shift the fields, and field 2 of the
// rest is the parent. The path is made canonical because /proc/PID/exe resolves links. Prints
// nothing when no ancestor matches.
std::string DoorPidFunction() {
  return "door_pid() {\n"
         "  p=$$\n"
         "  while [ \"$p\" -gt 1 ]; do\n"
         "    p=$(sed 's/.*) //' /proc/$p/stat | cut -d' ' -f2)\n"
         "    [ \"$(readlink /proc/$p/exe)\" = '" + fs::canonical(TESSARY_BINARY).string() + "' ] && { echo \"$p\"; return; }\n"
         "  done\n"
         "}\n";
}

void FaultTest::SetUp() {
  DoorTest::SetUp();
  // Generous limits: the line speed and the minutes set how much a download
  // may hold, never the configuration.
  WriteConfig("MaxMsgsPer=5000\nMaxMsgsTotal=20000\n");
}

void FaultTest::MakeBoard(int areas, int per_area, int emails) {
  areas_ = areas;
  per_area_ = per_area;
  emails_ = emails;
  for (const char* sub : {"news", "waffle/user/JOE", "hold", "marks", "bin", "tmp", "unpacked"}) fs::remove_all(dir / sub);
  for (const char* sub : {"hold", "marks", "bin", "tmp"}) fs::create_directories(dir / sub);
  // Later searches of the log then see only runs on this board.
  std::remove(board.LogFile().c_str());
  std::vector<std::string> forums;
  old_join_.clear();
  new_join_.clear();
  for (int a = 1; a <= areas; ++a) {
    std::string name = "a" + std::to_string(a);
    forums.push_back(name);
    old_join_ += name + " 0\n";
    // With 3 areas of 5 messages the old text is "a1 0", "a2 0", "a3 0" and the new one "a1 5",
    // "a2 5", "a3 5", one per line.
    new_join_ += name + " " + std::to_string(per_area) + "\n";
    for (int n = 1; n <= per_area; ++n) board.PutMessage(name, std::to_string(n), Message(name, n));
  }
  board.WriteForums(forums);
  board.WriteJoin(old_join_);
  for (int n = 1; n <= emails; ++n) board.PutEmail(n, Message("email", n));
}

void FaultTest::WriteBatch(const std::string& name, bool stop, const std::string& body) {
  const std::string marks = dir / "marks";
  std::string script = "#!/bin/sh\n";
  if (stop) {
    // The id is written under another name and renamed, so a reader of NAME.at never finds it half
    // written. The wait gives up after 300 sleeps of 0.05 s, about 15 s, so an abandoned script
    // ends by itself.
    script += "echo $$ > " + marks + "/" + name + ".tmp && mv " + marks + "/" + name + ".tmp " + marks + "/" + name +
              ".at\n"
              "n=0\n"
              "while [ ! -e " + marks + "/" + name + ".go ]; do\n"
              "  n=$((n+1)); [ $n -gt 300 ] && exit 1\n"
              "  sleep 0.05\n"
              "done\n";
  }
  // exec keeps the process id, so the one in NAME.at still fits once the shipped batch file runs.
  script += body.empty() ? "exec /bin/sh " + std::string(TESSARY_SOURCE_DIR) + "/batch/" + name + ".bat \"$@\"\n"
                         : body + "\n";
  WriteFile(dir / ("bin/" + name + ".bat"), script);
}

pid_t FaultTest::WaitForBatch(const std::string& name, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (std::optional<std::string> pid = ReadFile(dir / ("marks/" + name + ".at")); pid && !pid->empty())
      return static_cast<pid_t>(std::atoi(pid->c_str()));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

// Both mark files stay until MakeBoard clears them, so a second stop under the same name on one
// board would not wait.
void FaultTest::Release(const std::string& name) { WriteFile(dir / ("marks/" + name + ".go"), ""); }

std::vector<std::string> FaultTest::DoorEnv() const {
  const char* path = std::getenv("PATH");
  // The inherited PATH comes last, so that the scripts still find sh, sed and the like.
  return {"PATH=" + (dir / "bin") + ":" + TESSARY_SOURCE_DIR + "/batch:" + (path ? path : "/usr/bin:/bin"),
          "COMSPEC"};
}

// A failed ASSERT leaves only this helper; the calling test goes on unless it checks for fatal
// failures.
void FaultTest::StartRemote(PtyCaller& caller, const std::vector<std::string>& extra_args) {
  std::vector<std::string> args = {"/UJOE", "/P1", "/B19200", "/T60", "Joe", "Caller"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  ASSERT_TRUE(caller.Start(args, dir.path(), DoorEnv()));
  ASSERT_TRUE(caller.WaitFor(kMenuPrompt)) << caller.Received() << caller.LocalErrors();
}

void FaultTest::StartDownloadStoppedAtThePacker(PtyCaller& caller, const std::vector<std::string>& extra_args) {
  WriteBatch("tspack", true);
  WriteBatch("tssend", false, "rm -f -- \"${1%/*}\"/*");
  StartRemote(caller, extra_args);
  caller.Send("d");
  ASSERT_GT(WaitForBatch("tspack"), 0) << caller.Received();
}

void FaultTest::FinishStoppedDownload(PtyCaller& caller) {
  Release("tspack");
  ASSERT_TRUE(caller.WaitFor("[y,n,H] -> ", 15000)) << caller.Received();
  caller.Send("y");
  ASSERT_TRUE(caller.WaitFor("Successful. Last read pointers updated.", 15000)) << caller.Received() << LogLines();
  EXPECT_EQ(caller.WaitExit(), 0) << LogLines();
}

std::vector<std::string> FaultTest::Email() const {
  std::vector<std::string> mail;
  for (const std::string& name : ListDir(board.CallerDir())) {
    // rfind from position 0 is a prefix test, which passes over other files such as JOIN.
    if (name.rfind("JOE.", 0) == 0) mail.push_back(name);
  }
  return mail;
}

void FaultTest::ExpectJoinAndEmailSound() {
  std::optional<std::string> join = ReadFile(board.JoinFile());
  ASSERT_TRUE(join.has_value()) << "the join file is gone";
  // Once the join file is new, any number of email files is accepted, as a kill may cut the
  // removal short. Telling old from new needs per_area above 0.
  const bool replaced = *join == new_join_;
  EXPECT_TRUE(replaced || *join == old_join_) << "join file is neither old nor new:\n" << *join;
  if (!replaced) {
    EXPECT_EQ(Email().size(), static_cast<std::size_t>(emails_)) << "email removed without a replacement";
  }
}

void FaultTest::ExpectNextRunWorks() {
  const bool replaced = ReadFile(board.JoinFile()) == new_join_;
  // Worked out before the run, which changes both inputs. For 30 areas of 20 messages and 20
  // emails, an old join file gives 620; a new one with 7 emails left gives 7.
  const std::size_t expected = (replaced ? 0u : static_cast<std::size_t>(areas_ * per_area_)) + Email().size();
  // With bin empty, the PATH falls through to the shipped batch files.
  fs::remove_all(dir / "bin");
  fs::create_directories(dir / "bin");
  ProcessResult run = RunProgram({TESSARY_BINARY, "/UJOE", "/P0", "/B19200", "Joe"}, dir.path(), DoorEnv(), "DY", 20);
  EXPECT_EQ(run.exit_code, 0) << run.err << LogLines();
  EXPECT_FALSE(HasSanitizerReport(run.err)) << run.err;
  EXPECT_EQ(ReadFile(board.JoinFile()), new_join_);
  EXPECT_FALSE(PathExists(board.JoinFile() + ".NEW"));
  EXPECT_TRUE(ListDir(dir / "tmp").empty()) << "work directories left behind";
  ASSERT_EQ(ListDir(dir / "hold"), std::vector<std::string>{"TESTBBS.QWK"});
  fs::create_directories(dir / "unpacked");
  ProcessResult unzip = RunProgram({"/usr/bin/unzip", "-qq", dir / "hold/TESTBBS.QWK", "-d", dir / "unpacked"},
                                   dir.path(), {}, "", 20);
  ASSERT_EQ(unzip.exit_code, 0) << unzip.err;
  PacketCheckResult packet = CheckPacket(dir / "unpacked");
  // front() is evaluated only when the check fails, and then the list has an entry.
  EXPECT_TRUE(packet.problems.empty()) << packet.problems.front();
  EXPECT_EQ(packet.headers.size(), expected) << "stale or missing messages in the next packet";
}
