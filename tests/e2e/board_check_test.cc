// `tessary --check` on a board that has one fault each, and on boards that
// have none: the real binary, the real environment variables and files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"

namespace {

// Each search resumes past the text just put in, at `at + dir.size()`, so a directory whose own
// name holds "DIR" is not expanded again and the loop ends. With dir "/t/b", "DIR/x DIR/y" becomes
// "/t/b/x DIR/y", the search goes on from index 4, and the result is "/t/b/x /t/b/y".
std::string WithDir(std::string text, const std::string& dir) {
  for (size_t at = text.find("DIR"); at != std::string::npos; at = text.find("DIR", at + dir.size())) {
    text.replace(at, 3, dir);
  }
  return text;
}

// SetUp makes a board without faults, a test or a fault case spoils one thing in it, and Check
// runs the door on the result. The members are public because AsBoardUser, CheckAsBoardUser and
// the lambdas in the case tables reach them from outside the class. path and extra_env are read
// only when CheckEnv is called, so changes made after SetUp still reach the program.
class BoardCheckTest : public EndToEndTest {
 public:
  // The fault cases below change the board through these.
  using EndToEndTest::bin;
  using EndToEndTest::dir;

  void SetUp() override {
    EndToEndTest::SetUp();
    AddRecordingHandOffs();
    // The programs the batch files call, and nothing else of the system's:
    // whatever news or mail program the machine has stays out of the check.
    tools = dir / "tools";
    mkdir(tools.c_str(), 0777);
    // One link per program, to the first system directory that has it as an executable. A program
    // found in none of the three gets no link, and the tests that expect "No problems found." then
    // fail on this machine.
    for (const char* program : {"zip", "unzip", "sz", "rz"}) {
      for (const char* system_dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        std::string real = std::string(system_dir) + "/" + program;
        if (access(real.c_str(), X_OK) == 0) {
          // A link rather than a copy: the fault cases delete tools/zip and tools/rz, and
          // std::filesystem::remove on a link takes away the link and leaves the system's program
          // alone. A failed ASSERT returns from SetUp, so path would stay empty.
          ASSERT_EQ(symlink(real.c_str(), (tools + "/" + program).c_str()), 0);
          break;
        }
      }
    }
    // The fixture's programs come first and the linked ones last. No system directory is on this
    // PATH, which is why deleting a single link is enough to make a program not found.
    path = bin + ":" + TESSARY_SOURCE_DIR + "/batch:" + tools;
  }

  // The environment is put together anew on each call, from the fixture's list, path and
  // extra_env.
  std::vector<std::string> CheckEnv() const {
    std::vector<std::string> env = DoorEnv();
    // This overwrites the last entry, so it relies on DoorEnv putting PATH there; an entry added
    // after PATH in the fixture would be lost and the fixture's own PATH would stay in force.
    env.back() = "PATH=" + path;
    // These go last, behind the fixture's entries. Cases push "NAME=value" to set a variable, or a
    // bare "NAME", after which they expect the door to report that variable as not set.
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    return env;
  }

  // The program runs in the board's directory with the caller's options placed after --check. The
  // result is returned unjudged, since some tests want the whole output and others only one
  // finding in it.
  ProcessResult Check(const std::vector<std::string>& args) {
    std::vector<std::string> argv{TESSARY_BINARY, "--check"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, dir.path(), CheckEnv(), "", 20);
  }

  // The board's forums file; "DIR" stands for the board's directory.
  void WriteForums(const std::string& text) { WriteFile(dir / "waffle/system/forums", WithDir(text, dir.path())); }

  void AppendConfig(const std::string& lines) {
    WriteFile(dir / "tessary.cfg", ReadFile(dir / "tessary.cfg").value_or("") + lines);
  }

  // Directory of links to the transfer and packing programs; it is filled in SetUp, and cases
  // delete links from it.
  std::string tools;
  // The PATH value handed to the door. BatchFilesNotFound replaces it with one that lacks the
  // batch directory.
  std::string path;
  // Entries in the form RunProgram takes, empty unless a test adds some.
  std::vector<std::string> extra_env;
};

// The baseline for the fault cases: they start from this same board, so a finding here would turn
// up in their output too. The output is compared whole, so even a harmless extra line fails the
// test.
TEST_F(BoardCheckTest, AGoodBoardHasNothingWrong) {
  ProcessResult run = Check({"/UJOE", "/S1"});
  EXPECT_EQ(run.out, "No problems found.\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_FALSE(PathExists(dir / "tessary.log"));  // the check writes nothing
  EXPECT_TRUE(ListDir(dir / "tmp").empty());
}

// A telnet caller's socket is a line; a word the driver does not know is none.
TEST_F(BoardCheckTest, ATelnetSocketIsALine) {
  extra_env.push_back("FOSSIL=COM1=telnet:3");
  EXPECT_EQ(Check({"/UJOE", "/P1"}).out, "No problems found.\n");
  // Replaces the entry pushed above instead of adding another, so the second check sees one FOSSIL
  // setting and not two.
  extra_env.back() = "FOSSIL=COM1=modem:3";
  EXPECT_EQ(Check({"/UJOE", "/P1"}).out,
            "COM1=modem:3 in FOSSIL is no line: write a device path, fd:N, telnet:N or stdio (see docs/lines.md)\n"
            "1 problem found.\n");
}

// A drop file is read as a run reads it: its faults are found, and a good one
// names the caller whose directory is looked at.
TEST_F(BoardCheckTest, ADropFileIsCheckedAndNamesTheCaller) {
  const std::string good = "0\r\n0\r\n0\r\nBoard\r\n1\r\nJoe\r\nJOE\r\n10\r\n45\r\n1\r\n1\r\n";
  WriteFile(dir / "DOOR32.SYS", good);
  EXPECT_EQ(Check({"--door32", dir / "DOOR32.SYS"}).out, "No problems found.\n");
  // Two faults at once: a telnet line on descriptor 517, which the door does not have open, and
  // the caller ANN, who has no directory on this board.
  WriteFile(dir / "DOOR32.SYS", "2\r\n517\r\n0\r\nBoard\r\n1\r\nJoe\r\nANN\r\n10\r\n45\r\n1\r\n1\r\n");
  ProcessResult run = Check({"--door32", dir / "DOOR32.SYS"});
  // rfind with position 0 matches only at the very start, so the drop file's fault has to be the
  // first line of output; what follows it is left open because ANN's missing directory is a fault
  // as well.
  EXPECT_EQ(run.out.rfind("Drop file " + (dir / "DOOR32.SYS") + " line 2: descriptor 517 is not open\n", 0), 0u)
      << run.out;
  // Local again, as in the good file, with only the caller changed. The missing directory must
  // therefore be looked up under the name from the drop file.
  WriteFile(dir / "DOOR32.SYS", "0\r\n0\r\n0\r\nBoard\r\n1\r\nJoe\r\nANN\r\n10\r\n45\r\n1\r\n1\r\n");
  run = Check({"--door32", dir / "DOOR32.SYS"});
  EXPECT_NE(run.out.find("User directory missing: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("/ANN"), std::string::npos) << run.out;
}

// Words and a domain are read without the blanks around them: no fault.
TEST_F(BoardCheckTest, BlanksAroundAWordAreNoFault) {
  // One yes-or-no setting, one choice of words and one domain, each with a blank before the
  // newline. A free text such as BBSname differs: there the blanks become part of the value, and
  // the BlanksAfterAValue case expects a fault.
  AppendConfig("LongHeaders= yes \nHandOff=Waffle \nBoardDomain=board.example \n");
  ProcessResult run = Check({"/UJOE"});
  EXPECT_EQ(run.out, "No problems found.\n");
  EXPECT_EQ(run.exit_code, 0);
}

// With the sample's own stand-ins for the news and mail programs.
TEST_F(BoardCheckTest, TheSampleBoardHasNothingWrong) {
  std::string sample = dir / "sample";
  // The sample is copied so that the run works on files of its own and the source tree stays as it
  // was. The target lies inside the fixture's temporary directory.
  std::filesystem::copy(std::string(TESSARY_SOURCE_DIR) + "/sample", sample,
                        std::filesystem::copy_options::recursive);
  // Check is not used here, because it would run in the fixture's board with the fixture's
  // programs. The sample's bin takes their place on PATH, while the batch files and the linked
  // tools stay the same.
  ProcessResult run = RunProgram({TESSARY_BINARY, "--check", "/UJOE", "/BLOCAL", "Joe", "Sample"}, sample,
                                 {"TESSARY=" + sample + "/tessary.cfg", "WAFFLE=" + sample + "/waffle/system/static",
                                  "COMSPEC", "PATH=" + sample + "/bin:" + TESSARY_SOURCE_DIR + "/batch:" + tools},
                                 "", 20);
  EXPECT_EQ(run.out, "No problems found.\n");
  EXPECT_EQ(run.exit_code, 0);
}

// Root may read and write everywhere: as root the check is run as the user
// nobody, on a board that nobody may use. Empty when the check cannot be run so;
// the reason is then in skip.
std::vector<std::string> AsBoardUser(const BoardCheckTest& b, std::string& skip) {
  // Anyone but root gets the plain command at once, with no modes changed, since file permissions
  // already bind that user. Only the root path below wraps the command and opens up the board. An
  // empty result is the sign to skip, so a caller must test for it before adding options.
  std::vector<std::string> argv{TESSARY_BINARY, "--check"};
  if (geteuid() != 0) return argv;
  if (access("/usr/bin/setpriv", X_OK) != 0) {
    skip = "running as root without setpriv to drop to nobody";
    return {};
  }
  // 65534 is the usual number of nobody and its group on Linux. The supplementary groups are
  // cleared too, or root's groups could still give access that a case means to deny.
  const std::vector<std::string> as_nobody{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  std::vector<std::string> probe = as_nobody;
  // With sh -c, the words after the script become $0 and $1, here the door and one batch file. The
  // probe also fails when setpriv itself may not change the user, so that ends in a skip as well
  // and not in a puzzling test failure.
  probe.insert(probe.end(), {"/bin/sh", "-c", "test -x \"$0\" && test -r \"$1\"", TESSARY_BINARY,
                             std::string(TESSARY_SOURCE_DIR) + "/batch/tspack.bat"});
  if (RunProgram(probe, "/", {}, "", 10).exit_code != 0) {
    skip = "running as root, and the user nobody cannot reach the door or the batch files here";
    return {};
  }
  // The prefix goes in front, giving setpriv, its options, the door and then --check; options
  // appended later still reach the door.
  argv.insert(argv.begin(), as_nobody.begin(), as_nobody.end());
  // Root made these directories, so nobody needs them opened. The empty string stands for the
  // board's directory itself.
  for (const char* writable : {"", "/tmp", "/waffle/user/JOE"}) chmod((b.dir.path() + writable).c_str(), 0777);
  // The check opens JOIN to read and write, so nobody needs both. This happens before
  // CheckAsBoardUser sets the mode of its case, which is why a case can still make JOIN 0444 or
  // 0000; in the other order 0666 would wipe out the fault.
  chmod((b.dir / "waffle/user/JOE/JOIN").c_str(), 0666);
  return argv;
}

// The check of JOE's run as the board's user, with path's mode set to mode
// for the run and to after once it is done; none, with the reason in skip,
// when it cannot be run so.
std::optional<ProcessResult> CheckAsBoardUser(const BoardCheckTest& b, const std::string& path, mode_t mode,
                                              mode_t after, std::string& skip) {
  // This must come before the chmod of path below, because it may change the mode of the same
  // file.
  std::vector<std::string> argv = AsBoardUser(b, skip);
  if (argv.empty()) return std::nullopt;
  argv.push_back("/UJOE");
  chmod(path.c_str(), mode);
  ProcessResult run = RunProgram(argv, b.dir.path(), b.CheckEnv(), "", 20);
  // The mode is put back before the caller looks at the result, so a failed expectation cannot
  // leave the path closed to the steps that come after.
  chmod(path.c_str(), after);
  return run;
}

// hold is the fixture's LocalQWKDir. Mode 0555 lets the user list and enter it but not create a
// file there, so it must be reported as not writable and not as missing. The output is compared
// whole, so nothing else on the board may be at fault for the board's user.
TEST_F(BoardCheckTest, ADirectoryItCannotWriteIsFound) {
  std::string skip;
  std::string hold = dir / "hold";
  std::optional<ProcessResult> run = CheckAsBoardUser(*this, hold, 0555, 0755, skip);
  if (!run) GTEST_SKIP() << skip;
  EXPECT_EQ(run->out, "Directory not writable: " + hold + " (LocalQWKDir)\n1 problem found.\n") << run->err;
  EXPECT_EQ(run->exit_code, 1);
}

// Files the board's user may not read or write, each found with the reason.
struct AccessCase {
  // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  const char* file;  // under the board's directory
  // Holds only while the door runs; the test sets 0644 afterwards.
  mode_t mode;
  const char* finding;  // "DIR" stands for the board's directory
};

// GoogleTest finds this overload by the argument's type and prints the case's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in ::testing::Test a
// second time, beside the one BoardCheckTest already has.
class BoardAccessCheck : public BoardCheckTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(BoardAccessCheck, FindsTheFileAndWhy) {
  const AccessCase& c = GetParam();
  std::string skip;
  std::string file = dir / c.file;
  // The log does not exist on a fresh board, and a mode needs a file to be set on. A file that is
  // there keeps its contents.
  if (!PathExists(file)) WriteFile(file, "");
  std::optional<ProcessResult> run = CheckAsBoardUser(*this, file, c.mode, 0644, skip);
  if (!run) GTEST_SKIP() << skip;
  std::string line = c.finding;
  // Only the first "DIR" is replaced, and each finding in the table has exactly one. A finding
  // without it would make replace throw, since find would return npos.
  line.replace(line.find("DIR"), 3, dir.path());
  // A substring is enough here, so further findings do not matter; the exit code is 1 either way.
  EXPECT_NE(run->out.find(line), std::string::npos) << "wanted: " << line << "\ngot:\n" << run->out << run->err;
  EXPECT_EQ(run->exit_code, 1);
}

// JOIN appears twice because reading alone is not enough: 0000 denies everything and 0444 denies
// only writing, and both must give the same finding. For the log, 0444 is the fault since it has
// to be written; for an article, 0000 is, since it is only read.
INSTANTIATE_TEST_SUITE_P(
    Faults, BoardAccessCheck,
    ::testing::Values(
        AccessCase{"JoinFileUnreadable", "waffle/user/JOE/JOIN", 0000,
                   "Join file cannot be opened to read and write: DIR/waffle/user/JOE/JOIN (Permission denied)"},
        AccessCase{"JoinFileReadOnly", "waffle/user/JOE/JOIN", 0444,
                   "Join file cannot be opened to read and write: DIR/waffle/user/JOE/JOIN (Permission denied)"},
        AccessCase{"LogFileReadOnly", "tessary.log", 0444,
                   "Log file cannot be written: DIR/tessary.log (Permission denied): every run would end with "
                   "\"Couldn't log!\""},
        AccessCase{"ArticleUnreadable", "news/comp/foo/2", 0000,
                   "Article cannot be read: DIR/news/comp/foo/2 (Permission denied): every download of area "
                   "comp.foo would end there"}),
    [](const ::testing::TestParamInfo<AccessCase>& param) { return std::string(param.param.name); });

struct FaultCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table can capture nothing and get the board as
  // their argument. It runs after SetUp and before the check.
  void (*make)(BoardCheckTest& board);
  // The door's options after --check; they matter to the finding where it concerns a port, a node,
  // /S1 or another caller.
  std::vector<std::string> args;
  const char* finding;  // the start of a line of the output; "DIR" stands for the board's directory
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// Separate from BoardAccessCheck because these faults do not depend on who runs the check: nothing
// here drops root or skips.
class BoardFaultCheck : public BoardCheckTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(BoardFaultCheck, FindsTheFault) {
  const FaultCase& c = GetParam();
  c.make(*this);
  ProcessResult run = Check(c.args);
  std::string line = WithDir(c.finding, dir.path());
  // The finding must begin a line, either the first or one after a newline, so the same words in
  // the middle of another finding do not count. Its end is left open, which lets the table stop
  // short of text that varies, such as the list of places looked in.
  EXPECT_TRUE(run.out.rfind(line, 0) == 0 || run.out.find("\n" + line) != std::string::npos)
      << "wanted: " << line << "\ngot:\n" << run.out;
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
}

// Long enough to make a path too long for /S1, yet still one valid directory name, as Linux file
// systems commonly allow 255 bytes.
const std::string kLongName(100, 'w');

INSTANTIATE_TEST_SUITE_P(
    Faults, BoardFaultCheck,
    ::testing::Values(
        FaultCase{"BlanksAroundTheEquals", [](BoardCheckTest& b) { b.AppendConfig("MaxMsgsPer = 30\n"); },
                  {"/UJOE"},
                  "Unknown setting on line 16 of DIR/tessary.cfg, ignored: MaxMsgsPer = 30 (no blank may stand "
                  "before or after the setting's name: write it as Name=value)"},
        FaultCase{"BlanksAroundTheEqualsOfALaterSetting",
                  [](BoardCheckTest& b) { b.AppendConfig("LongHeaders = Yes\n"); },
                  {"/UJOE"},
                  "Unknown setting on line 16 of DIR/tessary.cfg, ignored: LongHeaders = Yes (no blank may stand "
                  "before or after the setting's name: write it as Name=value)"},
        FaultCase{"HandOffNotTaken", [](BoardCheckTest& b) { b.AppendConfig("HandOff=INN\n"); },
                  {"/UJOE"},
                  "HandOff=INN on line 16 of DIR/tessary.cfg: the door takes Unix or Waffle, and reads anything "
                  "else as Waffle"},
        FaultCase{"CountWithAUnit", [](BoardCheckTest& b) { b.AppendConfig("ReplyLimit=4MB\n"); },
                  {"/UJOE"},
                  "ReplyLimit=4MB on line 16 of DIR/tessary.cfg: not a whole number (digits only, no unit): the "
                  "door keeps 4096"},
        FaultCase{"YesOrNoNotTaken", [](BoardCheckTest& b) { b.AppendConfig("LongHeaders=maybe\n"); },
                  {"/UJOE"},
                  "LongHeaders=maybe on line 16 of DIR/tessary.cfg: the door takes Yes or No, and reads anything "
                  "else as No"},
        FaultCase{"LimitNotANumber", [](BoardCheckTest& b) { b.AppendConfig("MaxMsgsPer=lots\n"); },
                  {"/UJOE"},
                  "MaxMsgsPer=lots on line 16 of DIR/tessary.cfg: not a number: the door reads it as 0"},
        FaultCase{"BlanksAfterAValue", [](BoardCheckTest& b) { b.AppendConfig("BBSname=Test Board  \n"); },
                  {"/UJOE"},
                  "BBSname=Test Board   on line 16 of DIR/tessary.cfg: blanks after the value are taken as part "
                  "of it: take them off"},
        FaultCase{"NoteAfterAValue",
                  [](BoardCheckTest& b) { b.AppendConfig("LogFile=" + (b.dir / "tessary.log") + " ; the log\n"); },
                  {"/UJOE"},
                  "LogFile=DIR/tessary.log ; the log on line 16 of DIR/tessary.cfg: a note after the value is "
                  "taken as part of it: put notes on lines of their own"},
        FaultCase{"BoardIdTooLong", [](BoardCheckTest& b) { b.AppendConfig("BBSid=MYBOARDXYZ\n"); },
                  {"/UJOE"},
                  "BBSid=MYBOARDXYZ in DIR/tessary.cfg is longer than 8 characters: the packet would be named "
                  "MYBOARDXY.QWK and QWK readers cut board ids at 8; shorten it"},
        FaultCase{"BoardIdWithADot", [](BoardCheckTest& b) { b.AppendConfig("BBSid=MY.BBS\n"); },
                  {"/UJOE"},
                  "BBSid=MY.BBS in DIR/tessary.cfg holds \".\", which breaks the packet's name MY.BBS.QWK: use "
                  "letters and digits only"},
        FaultCase{"PortWithoutFossil", [](BoardCheckTest& b) { b.extra_env.push_back("FOSSIL"); },
                  {"/UJOE", "/P1"},
                  "No line for /P1: FOSSIL is not set (for example FOSSIL=\"COM1=/dev/ttyS0\", see docs/lines.md)"},
        FaultCase{"PortNotInFossil", [](BoardCheckTest& b) { b.extra_env.push_back("FOSSIL=COM1=stdio"); },
                  {"/UJOE", "/P2"},
                  "No line for /P2: FOSSIL names no COM2"},
        FaultCase{"PortDeviceMissing",
                  [](BoardCheckTest& b) { b.extra_env.push_back("FOSSIL=COM1=" + (b.dir / "ttyNONE")); },
                  {"/UJOE", "/P1"},
                  "Line missing: DIR/ttyNONE (COM1 in FOSSIL, for /P1)"},
        FaultCase{"PacketWaiting", [](BoardCheckTest& b) { WriteFile(b.dir / "hold/TESTBBS.QWK", "PK"); },
                  {"/UJOE"},
                  "Packet still waiting in LocalQWKDir: DIR/hold/TESTBBS.QWK (a local caller has not fetched it"},
        FaultCase{"InnRnewsWithWaffleHandOff",
                  [](BoardCheckTest& b) {
                    // The fixture's rnews has to go first, because copy_file without options fails
                    // when the target exists. /bin/true is simply a compiled program at hand: the
                    // finding turns on rnews being compiled, not on what it does.
                    std::filesystem::remove(b.bin + "/rnews");
                    std::filesystem::copy_file("/bin/true", b.bin + "/rnews");
                  },
                  {"/UJOE"},
                  "News program DIR/bin/rnews is a compiled rnews (INN's), which drops replies in Waffle's form: "
                  "set HandOff=Unix in DIR/tessary.cfg"},
        FaultCase{"EmptyWorkDirectory", [](BoardCheckTest& b) { b.AppendConfig("ScanDir=\n"); },
                  {"/UJOE"},
                  "ScanDir is not set in DIR/tessary.cfg: the work directory would be made at the file-system root"},
        FaultCase{"NoMessageLimit", [](BoardCheckTest& b) { b.AppendConfig("MaxMsgsTotal=0\n"); },
                  {"/UJOE"},
                  "MaxMsgsTotal is 0 or not set in DIR/tessary.cfg: no message would be packed"},
        FaultCase{"WorkPathTakenForAnOption", [](BoardCheckTest& b) { b.AppendConfig("MsgDir=-work\n"); },
                  {"/UJOE"},
                  "Work directory path unusable on the batch files' command lines: -work/TMsgs (MsgDir) begins with \"-\""},
        FaultCase{"NodeTooLong", [](BoardCheckTest&) {}, {"/UJOE", "/N1000"},
                  "Node 100... is longer than the door keeps (at most 3 characters): the run is refused"},
        FaultCase{"MissingDirectory", [](BoardCheckTest& b) { b.AppendConfig("CompDir=" + (b.dir / "nowhere") + "\n"); },
                  {"/UJOE"},
                  "Directory missing: DIR/nowhere (CompDir)"},
        FaultCase{"FileForADirectory",
                  [](BoardCheckTest& b) {
                    // The path exists but is a plain file, so the check has to tell "Not a
                    // directory" from "Directory missing".
                    WriteFile(b.dir / "afile", "");
                    b.AppendConfig("LocalQWKDir=" + (b.dir / "afile") + "\n");
                  },
                  {"/UJOE"},
                  "Not a directory: DIR/afile (LocalQWKDir)"},
        FaultCase{"LogDirectoryMissing",
                  [](BoardCheckTest& b) { b.AppendConfig("LogFile=" + (b.dir / "logs/tessary.log") + "\n"); },
                  {"/UJOE"},
                  "Directory missing: DIR/logs (the directory of LogFile)"},
        FaultCase{"NewsAreaWithoutNewsServer",
                  [](BoardCheckTest& b) { b.WriteForums("FORUM /dir=nntp:\ncomp.foo\ncomp.bar\n"); },
                  {"/UJOE"},
                  "NewsServer is not set, and area comp.foo in DIR/waffle/system/forums is read from the news server"},
        FaultCase{"NewsServerWithAPassword",
                  [](BoardCheckTest& b) {
                    // An area read from the news server puts NewsServer to use. The text holds no
                    // "DIR", so it is written without WriteForums.
                    WriteFile(b.dir / "waffle/system/forums", "comp.foo /dir=nntp:\n");
                    b.AppendConfig("NewsServer=nntp://joe:pw@127.0.0.1\n");
                  },
                  {"/UJOE"},
                  "NewsServer must not hold a user name or password"},
        FaultCase{"BulletinMissing", [](BoardCheckTest& b) { b.AppendConfig("QWKnews=" + (b.dir / "gone.txt") + "\n"); },
                  {"/UJOE"},
                  "File missing: DIR/gone.txt (QWKnews)"},
        FaultCase{"PathsTooLongForS1",
                  [](BoardCheckTest& b) {
                    // The directory is really made, so its length is what is wrong with it and not
                    // its absence. The finding stops after "wwww", the first four of the hundred
                    // letters.
                    std::string deep = b.dir / kLongName;
                    mkdir(deep.c_str(), 0777);
                    b.AppendConfig("CompDir=" + deep + "\nMsgDir=" + deep + "\n");
                  },
                  {"/UJOE", "/S1"},
                  "Work directory paths too long for /S1: the command \"tspack.bat DIR/wwww"},
        FaultCase{"BatchFilesNotFound", [](BoardCheckTest& b) { b.path = b.bin + ":" + b.tools; },
                  {"/UJOE"},
                  "Batch file not found: tssend.bat (looked in the current directory, on PATH, in "},
        FaultCase{"PackerProgramNotFound",
                  [](BoardCheckTest& b) { std::filesystem::remove(b.tools + "/zip"); },
                  {"/UJOE"},
                  "Program not found on PATH: zip (" TESSARY_SOURCE_DIR "/batch/tspack.bat runs it)"},
        FaultCase{"TransferProgramNotFound",
                  [](BoardCheckTest& b) { std::filesystem::remove(b.tools + "/rz"); },
                  {"/UJOE"},
                  "Program not found on PATH: rz (" TESSARY_SOURCE_DIR "/batch/tsrcv.bat runs it)"},
        FaultCase{"CommandInterpreterNotFound",
                  [](BoardCheckTest& b) { b.extra_env.push_back("COMSPEC=" + (b.dir / "command.com")); },
                  {"/UJOE"},
                  "Command interpreter not found or not executable: COMSPEC=DIR/command.com"},
        FaultCase{"MailProgramNotFound", [](BoardCheckTest& b) { std::filesystem::remove(b.bin + "/rmail"); },
                  {"/UJOE"},
                  "Mail program not found: RMail.Exe (an rmail on PATH stands in for it; looked in "},
        FaultCase{"ForumsLineWithATab",
                  [](BoardCheckTest& b) { b.WriteForums("DEFAULT /dir=DIR/news\ncomp.foo\t/qn=foo\nlocal.chat /qn=chat\n"); },
                  {"/UJOE"},
                  "Forums file line 2 of DIR/waffle/system/forums does not parse: a tab: only blanks separate the "
                  "words, so the rest of the line is lost"},
        FaultCase{"DefaultWithoutDirectory",
                  [](BoardCheckTest& b) { b.WriteForums("DEFAULT\ncomp.foo\n"); },
                  {"/UJOE"},
                  "Forums file line 1 of DIR/waffle/system/forums does not parse: DEFAULT without /dir=: it sets "
                  "the directory of the areas below it"},
        FaultCase{"UnclosedQuote",
                  [](BoardCheckTest& b) { b.WriteForums("DEFAULT /dir=DIR/news\ncomp.foo /qn=\"foo\n"); },
                  {"/UJOE"},
                  "Forums file line 2 of DIR/waffle/system/forums does not parse: /qn= with an unclosed quote "
                  "(values hold no blanks)"},
        FaultCase{"AreaDirectoryMissing",
                  [](BoardCheckTest& b) { b.WriteForums("DEFAULT /dir=DIR/news\ncomp.gone\n"); },
                  {"/UJOE"},
                  "Directory missing: DIR/news/comp/gone (area comp.gone in DIR/waffle/system/forums)"},
        FaultCase{"ForumsFileMissing",
                  [](BoardCheckTest& b) {
                    // The added line names two forums files. The first, forums, exists; the
                    // second, extra, does not, and it is looked for beside the static file in
                    // waffle/system.
                    WriteFile(b.dir / "waffle/system/static",
                              ReadFile(b.dir / "waffle/system/static").value_or("") + "forums: forums extra\n");
                  },
                  {"/UJOE"},
                  "Forums file missing: DIR/waffle/system/extra (forums: line of DIR/waffle/system/static)"},
        FaultCase{"WaffleNotSet", [](BoardCheckTest& b) { b.extra_env.push_back("WAFFLE"); },
                  {"/UJOE"},
                  "WAFFLE is not set: it must name Waffle's static file (for example /waffle/system/static)"},
        FaultCase{"ConfigurationMissing",
                  [](BoardCheckTest& b) { b.extra_env.push_back("TESSARY=" + (b.dir / "none.cfg")); },
                  {"/UJOE"},
                  "Configuration file not found: DIR/none.cfg (TESSARY)"},
        FaultCase{"CallerWithoutDirectory", [](BoardCheckTest&) {},
                  {"/UBOB"},
                  "User directory missing: DIR/waffle/user/BOB (every caller needs one; the door writes JOIN.NEW "
                  "there)"},
        FaultCase{"CallerWithoutJoinFile", [](BoardCheckTest& b) { WriteFile(b.dir / "waffle/user/ANN/.keep", ""); },
                  {"/UANN"},
                  "Join file missing: DIR/waffle/user/ANN/JOIN (without one only email is packed)"}),
    [](const ::testing::TestParamInfo<FaultCase>& param) { return std::string(param.param.name); });

// A work directory whose path a batch file's command line cannot carry.
struct WorkPathCase {
  const char* name;
  // ScanDir, MsgDir or CompDir; the test derives the name of the work directory from it.
  const char* setting;
  const char* directory;  // made in the board's directory
  // The words that follow the setting's name in the finding, up to the semicolon.
  const char* why;
};

class WorkPathCheck : public BoardCheckTest, public ::testing::WithParamInterface<WorkPathCase> {};

TEST_P(WorkPathCheck, FindsThePathThatEveryDownloadWouldFailOn) {
  const WorkPathCase& c = GetParam();
  // mkdir takes the name as it stands, with no shell to act on "$(id)" or the backquotes. The
  // directory exists afterwards, so only the characters in its path are at fault.
  mkdir((dir / c.directory).c_str(), 0777);
  AppendConfig(std::string(c.setting) + "=" + (dir / c.directory) + "\n");
  ProcessResult run = Check({"/UJOE"});
  // Anything other than ScanDir or MsgDir counts as CompDir, so a case for a new setting needs a
  // branch here. For MsgDir and "two words" the path in the finding ends in "/two words/TMsgs
  // (MsgDir) holds a blank".
  const std::string work = std::string(c.setting) == "ScanDir" ? "TScan" : std::string(c.setting) == "MsgDir" ? "TMsgs" : "TComp";
  EXPECT_NE(run.out.find("Work directory path unusable on the batch files' command lines: " + (dir / c.directory) + "/" +
                         work + " (" + c.setting + ") " + c.why + "; every download and upload would fail\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
}

// Each name holds something /bin/sh treats specially when it stands unquoted on a command line.
// "$(id)" also has parentheses, but the finding names the "$", the first of its special
// characters.
INSTANTIATE_TEST_SUITE_P(Faults, WorkPathCheck,
                         ::testing::Values(WorkPathCase{"Blank", "MsgDir", "two words", "holds a blank"},
                                           WorkPathCase{"Semicolon", "CompDir", "a;b", "holds \";\""},
                                           WorkPathCase{"CommandSubstitution", "ScanDir", "$(id)", "holds \"$\""},
                                           WorkPathCase{"Backquote", "CompDir", "`id`", "holds a backquote"}),
                         [](const ::testing::TestParamInfo<WorkPathCase>& param) { return std::string(param.param.name); });

}  // namespace
