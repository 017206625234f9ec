// The real door started from a board's drop file, DOOR32.SYS or DOOR.SYS: a
// good one names the caller, the time and the node; a bad one ends the run at
// once with the file, the line and the fault, before the caller's directory
// is touched.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"

namespace {

// comm type, handle, baud, board, record, real name, alias, security,
// minutes, emulation, node
std::vector<std::string> Door32(std::vector<std::pair<int, std::string>> changes = {}) {
  // Each default is one the door accepts, so a case that changes one line fails for that line
  // alone. The comm type 0 here makes the handle on the next line unimportant to these tests.
  std::vector<std::string> lines{"0", "0", "38400", "Test Board 1.0", "7", "Joe Caller", "JOE", "100", "45", "1", "2"};
  // Numbers count from 1, as the door's messages do: {9, "-5"} replaces lines[8], the minutes. A
  // number must lie between 1 and the vector's size, since nothing checks the index.
  for (auto& [number, text] : changes) lines[static_cast<std::size_t>(number - 1)] = text;
  return lines;
}

// Lines that these tests do not depend on stay "0". Those set below are, by file line, the port
// (1), speed (2), node (4), real name (10), minutes (19) and alias (36).
std::vector<std::string> DoorSys(std::vector<std::pair<int, std::string>> changes = {}, std::size_t count = 52) {
  std::vector<std::string> lines(52, "0");
  lines[0] = "COM0:";
  lines[1] = "38400";
  lines[3] = "3";
  lines[9] = "Joe Caller";
  lines[18] = "30";
  lines[35] = "JOE";
  for (auto& [number, text] : changes) lines[static_cast<std::size_t>(number - 1)] = text;
  lines.resize(count);
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  // An empty element still yields its own CR LF, so the "empty alias" file keeps its 11 lines and
  // the lines after the alias keep their numbers.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

class DropFileTest : public EndToEndTest {
 protected:
  // The default "q" leaves the menu, which a run with a good drop file reaches.
  ProcessResult Run(const char* option, const std::string& file, const std::string& keys = "q") {
    return RunLocal({option, file}, keys);
  }
};

// One row of the table. An empty lines vector also decides the expected exit code, ENOENT instead
// of EINVAL.
struct Fault {
  const char* name;
  const char* option;
  /// The file's lines; none at all: the file is not there.
  std::vector<std::string> lines;
  /// What the door says after the file's name.
  std::string said;
  // Written before the run when not empty; otherwise the configuration stays as SetUp left it.
  std::string config = "";
};

// A row often needs a second change to reach its check: the handle is read as a socket under comm
// type 2 and as a serial device under 1. Descriptor 0 is open in the door but is the pipe carrying
// the keys, hence "not a socket". The long alias has 26 letters, one over the limit. The real name
// is judged as a user id because that row sets DropFileUser.
const Fault kFaults[] = {
    {"missing file", "--door32", {}, ": cannot be read (No such file or directory)"},
    {"short file", "--door32", {"0", "0", "0", "x", "1"},
     " line 6: missing (the caller's real name); the file ends after line 5, a DOOR32.SYS has 11"},
    {"comm type out of range", "--door32", Door32({{1, "3"}}), " line 1: comm type 3 is out of range (0 to 2)"},
    {"comm type not a number", "--door32", Door32({{1, "telnet"}}), " line 1: comm type \"telnet\" is not a number"},
    {"socket handle not a number", "--door32", Door32({{1, "2"}, {2, "COM1"}}),
     " line 2: handle \"COM1\" is not a socket's descriptor number"},
    {"socket handle not open", "--door32", Door32({{1, "2"}, {2, "517"}}), " line 2: descriptor 517 is not open"},
    {"socket handle not a socket", "--door32", Door32({{1, "2"}, {2, "0"}}), " line 2: descriptor 0 is not a socket"},
    {"serial handle outside dev", "--door32", Door32({{1, "1"}, {2, "etc/passwd"}}),
     " line 2: handle \"etc/passwd\" is not a descriptor number or a /dev/ device"},
    {"serial line at no speed", "--door32", Door32({{1, "1"}, {2, "0"}, {3, "0"}}), " line 3: baud rate 0 on a serial line"},
    {"negative time", "--door32", Door32({{9, "-5"}}), " line 9: time left in minutes -5 is out of range (0 to 32767)"},
    {"node not a number", "--door32", Door32({{11, "one"}}), " line 11: node number \"one\" is not a number"},
    {"alias climbing out", "--door32", Door32({{7, "../SAM"}}),
     " line 7: \"../SAM\" cannot be a user id (at most 25 characters, no / \\ :, not beginning with a dot)"},
    {"alias too long", "--door32", Door32({{7, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"}}),
     " line 7: \"ABCDEFGHIJKLMNOPQRSTUVWXYZ\" cannot be a user id (at most 25 characters, no / \\ :, not beginning with a dot)"},
    {"empty alias", "--door32", Door32({{7, ""}}), " line 7: the alias is empty"},
    {"real name chosen and unsafe", "--door32", Door32({{6, ".hidden"}}),
     " line 6: \".hidden\" cannot be a user id (at most 25 characters, no / \\ :, not beginning with a dot)",
     "DropFileUser=Name\n"},
    {"DOOR.SYS port not a COM port", "--doorsys", DoorSys({{1, "LPT1:"}}),
     " line 1: \"LPT1:\" is not a COM port from COM0: to COM99:"},
    {"DOOR.SYS port without a line", "--doorsys", DoorSys({{1, "COM4:"}}), " line 1: COM4 has no line in the FOSSIL setting"},
    {"DOOR.SYS of 31 lines", "--doorsys", DoorSys({}, 31),
     " line 36: missing (the caller's alias); the file ends after line 31, a DOOR.SYS has 52"},
    {"DOOR.SYS negative time", "--doorsys", DoorSys({{19, "-1"}}),
     " line 19: time left in minutes -1 is out of range (0 to 32767)"},
};

class DropFileFaultTest : public DropFileTest, public testing::WithParamInterface<Fault> {};

TEST_P(DropFileFaultTest, EndsTheRunNamingTheFileAndTheLine) {
  const Fault& f = GetParam();
  if (!f.config.empty()) WriteConfig(f.config);
  // The DOOR.SYS rows use this file name too, so the option, not the name, has to select the
  // format.
  std::string path = dir / "node2/DOOR32.SYS";
  if (!f.lines.empty()) WriteFile(path, Joined(f.lines));
  std::vector<std::string> caller_before = ListDir(board.CallerDir());
  ProcessResult run = Run(f.option, path);
  // The fatal end's error number: the file's absence, or a value the door cannot take.
  EXPECT_EQ(run.exit_code, f.lines.empty() ? ENOENT : EINVAL);
  std::string said = "Drop file " + path + f.said;
  EXPECT_NE((run.out + run.err).find(said), std::string::npos) << run.out << run.err;
  // Either log may hold the message; a missing TESSARY.LOG counts as empty text.
  EXPECT_NE((Log() + ReadFile(dir / "TESSARY.LOG").value_or("")).find("! " + said), std::string::npos)
      << Log();
  EXPECT_EQ(ListDir(board.CallerDir()), caller_before);
  // The listing above compares names; this compares the join file's contents with those saved in
  // SetUp.
  EXPECT_EQ(Join(), join_before);
}

INSTANTIATE_TEST_SUITE_P(Table, DropFileFaultTest, testing::ValuesIn(kFaults), ByCaseName());

TEST_F(DropFileTest, DOOR32SYSNamesTheCallerTheTimeAndTheNode) {
  WriteFile(dir / "DOOR32.SYS", Joined(Door32()));
  ProcessResult run = Run("--door32", dir / "DOOR32.SYS");
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err << LogLines();
  EXPECT_NE(LogLines().find("+ User JOE online on port 0 at 32767 bps with 45 remaining.\n+ Node 2\n"),
            std::string::npos)
      << LogLines();
}

TEST_F(DropFileTest, DOORSYSNamesTheCallerAndTheRealNameLineMayBeTheUserId) {
  WriteConfig("DropFileUser=name\n");
  WriteFile(dir / "DOOR.SYS", Joined(DoorSys({{10, "JOE"}, {36, "Joey"}})));
  ProcessResult run = Run("--doorsys", dir / "DOOR.SYS");
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err << LogLines();
  EXPECT_NE(LogLines().find("+ User JOE online on port 0 at 32767 bps with 30 remaining.\n+ Node 3\n"),
            std::string::npos)
      << LogLines();
}

TEST_F(DropFileTest, TheUsageNamesBothDropFiles) {
  ProcessResult run = RunProgram({TESSARY_BINARY, "--help"}, dir.path(), {}, "", 10);
  // The leading line break and two spaces tie the match to an option's own entry, not a mention
  // within other text.
  EXPECT_NE(run.out.find("\n  --door32 PATH "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n  --doorsys PATH "), std::string::npos) << run.out;
}

}  // namespace
