// The sysop's guide builds a board from nothing with the shell commands it
// shows: run as written (in a temporary directory instead of /srv/board),
// they give a board that the check passes and a local caller can use.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The indented lines of the guide between two headings, as one script.
std::string ShownCommands(const std::string& guide, const std::string& from, const std::string& to) {
  size_t start = guide.find(from);
  size_t end = guide.find(to, start);
  if (start == std::string::npos || end == std::string::npos) return "";
  std::istringstream section(guide.substr(start, end - start));
  std::string script, line;
  bool in_block = false;
  while (std::getline(section, line)) {
    if (line.rfind("    ", 0) == 0) {
      script += line.substr(4) + "\n";
      in_block = true;
    } else if (line.empty() && in_block) {
      script += "\n";
    } else {
      in_block = false;
    }
  }
  return script;
}

TEST(SysopGuide, TheBoardFromNothingWorks) {
  std::string guide = ReadFile(std::string(TESSARY_SOURCE_DIR) + "/docs/sysop-guide.md").value_or("");
  std::string script = ShownCommands(guide, "### Make the directories and files", "### Check the board");
  const std::string place = "BOARD=/srv/board\n";
  ASSERT_EQ(script.rfind(place, 0), 0u) << script;
  ScopedTempDir dir;
  std::string board = dir / "srv/board";
  script = "set -e\nBOARD=" + board + "\n" + script.substr(place.size());
  ProcessResult made = RunProgram({"/bin/sh", "-c", script}, dir.path(), {}, "", 20);
  ASSERT_EQ(made.exit_code, 0) << made.err << script;

  // The board's news and mail programs, recording what they are handed.
  std::string bin = dir / "bin";
  for (const char* name : {"rnews", "rmail"}) {
    WriteFile(bin + "/" + name, "#!/bin/sh\ncat >>" + (dir / "handed.txt") + "\n");
    chmod((bin + "/" + name).c_str(), 0755);
  }
  std::string door_dir = std::filesystem::path(TESSARY_BINARY).parent_path().string();
  std::string path = door_dir + ":" + bin + ":" + TESSARY_SOURCE_DIR + "/batch:/usr/bin:/bin";
  std::vector<std::string> env = {"PATH=" + path, "COMSPEC", "TESSARY", "WAFFLE"};

  std::vector<std::string> check_env = env;
  check_env.push_back("TESSARY=" + board + "/tessary.cfg");
  check_env.push_back("WAFFLE=" + board + "/waffle/system/static");
  ProcessResult check = RunProgram({TESSARY_BINARY, "--check", "/UJOE"}, board, check_env, "", 20);
  EXPECT_EQ(check.out, "No problems found.\n");
  EXPECT_EQ(check.exit_code, 0);

  // The start-up script goes into the board itself: start it from elsewhere.
  ProcessResult run = RunProgram({board + "/start-door", "/UJOE", "/BLOCAL", "Joe", "Caller"}, dir.path(), env, "DY", 30);
  EXPECT_EQ(run.exit_code, 0) << run.err << ReadFile(board + "/tessary.log").value_or("<no log>");
  EXPECT_EQ(ListDir(board + "/hold"), std::vector<std::string>{"MYBBS.QWK"});
  EXPECT_EQ(ReadFile(board + "/waffle/user/JOE/JOIN"), "comp.lang.c 1\nchat 1\n");
  EXPECT_NE(ReadFile(board + "/tessary.log").value_or("").find("+ Packed 3 messages from 3 areas into MYBBS.QWK"),
            std::string::npos);
}

}  // namespace
