/*
 * Prepares and clears the board that the in-process door tests run on, with helpers for running
 * the door, golden files and case names. SetUp enters the temporary directory and writes the
 * board's files before pointing the environment at them. TearDown unsets the environment, leaves
 * the door and returns to the directory kept in saved_cwd.
 */
#include "test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/ascii_fold.h"
#include "platform/dos_env.h"
#include "session/door_flow.h"

namespace {
std::string saved_cwd;
}

void DoorTest::SetUp() {
  FreshDoor(clock, console);
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd)) saved_cwd = cwd;
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  SetBoardTime(clock);
  board.WriteStatic();
  board.WriteForums({"comp.foo"});
  board.WriteJoin("comp.foo 0\n");
  mkdir((dir / "tmp").c_str(), 0777);
  WriteConfig();
  DosSetEnv("TESSARY", board.ConfigFile());
  DosSetEnv("WAFFLE", board.StaticFile());
}

void DoorTest::TearDown() {
  DosSetEnv("TESSARY", std::nullopt);
  DosSetEnv("WAFFLE", std::nullopt);
  LeaveDoor();
  if (!saved_cwd.empty()) {
    EXPECT_EQ(chdir(saved_cwd.c_str()), 0);
  }
}

void DoorTest::WriteConfig(const std::string& extra_lines) {
  board.WriteConfig("BBSname=Test Board\n"
                    "BBSlocation=Testville\n"
                    "BBSphone=555-0100\n"
                    "BBSsysop=Jane Doe\n"
                    "BBSid=TESTBBS\n"
                    "ScanDir=" + dir.path() + "/tmp\n"
                    "MsgDir=" + dir.path() + "/tmp\n"
                    "CompDir=" + dir.path() + "/tmp\n"
                    "LocalQWKDir=" + dir.path() + "/hold\n"
                    "LogFile=" + dir.path() + "/tessary.log\n"
                    "MaxMsgsPer=100\n"
                    "MaxMsgsTotal=500\n" + extra_lines);
}

int DoorTest::RunDoorWith(const std::vector<std::string>& args) {
  // The pointers borrow from args, which outlives the call.
  std::vector<const char*> argv{"tessary"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return RunDoor(static_cast<int>(argv.size()), argv.data());
}

std::string GoldenFile(const std::string& folder, const std::string& name) {
  return ReadFile(std::string(TESSARY_SOURCE_DIR) + "/tests/" + folder + "/golden/" + name).value_or("missing " + name);
}

// Characters other than letters and digits are dropped and start a new word; within a word the
// letter case is kept, so "a QWK reply" gives "AQWKReply". Descriptions that differ only in the
// punctuation between words give the same name, which gtest does not accept twice in one suite.
std::string CaseName(std::string_view description) {
  std::string name;
  bool word_start = true;
  for (char c : description) {
    if (!AsciiLetterOrDigit(c)) {
      word_start = true;
      continue;
    }
    name += word_start ? AsciiUpper(c) : c;
    word_start = false;
  }
  return name;
}
