/*
 * Runs the start of the door against a board built in the test directory: ReadConfiguration fills
 * Session from the configuration file and the static file, then PrepareWorkDirs and OpenJoinFiles
 * work on the paths it left there. Tables of lines check single fields, two larger tests check the
 * paths and the emptying of the work directories, and the last table breaks one thing at a time
 * and expects the run to end through Fatal. A run that succeeds leaves streams open in Session, so
 * each such test closes them before it ends.
 */
#include "base/work_dir.h"
#include "session/configuration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>

#include "base/door_exit.h"
#include "base/door_session.h"
#include "platform/dos_env.h"
#include "platform/dos_file.h"
#include "platform/other_process.h"
#include "session/session_support.h"
#include "test_support.h"

namespace {

using namespace std::string_literals;

class ConfigurationTest : public DoorTest {
 protected:
  // Gives nothing when all three steps succeed, else the exit code. The id is set before them
  // because the paths of the join files are built from it, and a test that has just replaced
  // Session has lost it.
  std::optional<int> Read() {
    Session.UserId = "JOE";
    return RunCatchingExit([] {
      ReadConfiguration();
      PrepareWorkDirs();
      OpenJoinFiles();
    });
  }
};

std::string Bounds() { return std::to_string(Session.ProgramGrace) + "|" + std::to_string(Session.ReplyLimit); }

std::string Number(float value) {
  char text[32];
  // %g leaves no trailing zeros, so 120 prints as "120" and 250.5 as "250.5"; a value that was not
  // a number would print as such and not pass for 0.
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// Each case adds lines after the board's own settings, so a later line that
// matches overrides them and one that does not leaves them.
std::string Switches() {
  return std::to_string(Session.PacketCharset) + "|" + std::to_string(Session.LongHeaders) + "|" +
         std::to_string(Session.PersonalIndex);
}

struct LineCase {
  const char* name;
  std::string lines;
  // A function and not a value: it has to read Session after the configuration has been read, long
  // after the table was built.
  std::function<std::string()> field;
  std::string expected;
};

class ConfigurationLineTest : public ConfigurationTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ConfigurationLineTest, ConfigurationLinesFillTheirFields) {
  const LineCase& c = GetParam();
  Session = DoorSession{};
  WriteConfig(c.lines);
  ASSERT_FALSE(Read().has_value()) << console.errors;
  EXPECT_EQ(c.field(), c.expected);
  DosCloseAll();
}

// Longer than the 127 characters read as one line. It stands above the table because objects of
// one file are initialized in order, and a row uses it.
const std::string kLongValue(150, 'n');

// "BBSname=" takes 8 of a line's 127 characters, so 119 of the 150 are kept; with exactly 119 x's
// the next piece starts at "BBSid=PIECE" and is matched as a line. "+12e1xyz" reads as 12 times
// 10, and the rest is dropped. A ReplyLimit of 9999999 is held at 2097152, while the ProgramGrace
// of 99999999 beside it leaves 120. Rows with a zero byte need the s suffix on their literal, or
// the string would end at that byte.
const LineCase kLineCases[] = {
    {"key case is ignored", "bbsname=Lower Case\n", [] { return std::string(Session.BBSname); }, "Lower Case"},
    {"value is taken as written", "BBSNAME=  two  blanks  \n", [] { return std::string(Session.BBSname); }, "  two  blanks  "},
    {"blank before = matches nothing", "BBSname =Wrong\nScanDir = C:\\TMP\n", [] { return std::string(Session.BBSname); }, "Test Board"},
    {"text before the key matches nothing", " BBSname=Wrong\n#BBSname=Wrong\n", [] { return std::string(Session.BBSname); }, "Test Board"},
    {"later line overrides", "BBSphone=1\nBBSphone=2\n", [] { return std::string(Session.BBSphone); }, "2"},
    {"BBSid is cut at 9", "bbsid=ABCDEFGHIJKL\n", [] { return std::string(Session.BBSid); }, "ABCDEFGHI"},
    {"sysop gets its suffix", "BBSsysop=Jane Doe\n", [] { return std::string(Session.BBSsysop); }, "Jane Doe, Sysop"},
    {"value keeps a second =", "BBSlocation=a=b\n", [] { return std::string(Session.BBSlocation); }, "a=b"},
    {"empty value", "HelpFile=\n", [] { return std::string(Session.HelpFile); }, ""},
    {"last line without newline", "QWKbye=BYE.TXT", [] { return std::string(Session.QWKbye); }, "BYE.TXT"},
    {"CR LF line ends", "QWKnews=NEWS.TXT\r\nQWKfiles=FILES.TXT\r\n", [] { return std::string(Session.QWKnews) + "|" + std::string(Session.QWKfiles); }, "NEWS.TXT|FILES.TXT"},
    {"limit with a fraction", "MaxMsgsTotal=250.5\n", [] { return Number(Session.MaxMsgsTotal); }, "250.5"},
    {"limit that is no number", "MaxMsgsTotal=abc\n", [] { return Number(Session.MaxMsgsTotal); }, "0"},
    {"limit with blanks, sign and exponent", "maxmsgsper= +12e1xyz\n", [] { return Number(Session.MaxMsgsPer); }, "120"},
    {"hexadecimal and nan are no numbers", "MaxMsgsPer=0x10\nMaxMsgsTotal=nan\n", [] { return Number(Session.MaxMsgsPer) + "|" + Number(Session.MaxMsgsTotal); }, "0|0"},
    {"bounds have their defaults", "", Bounds, "120|4096"},
    {"bounds take digits", "programgrace=30\nReplyLimit=0064\n", Bounds, "30|64"},
    {"a bound that is no count keeps its default", "ProgramGrace=-5\nReplyLimit=1e3\n", Bounds, "120|4096"},
    {"a bound is held at 2 GB", "ReplyLimit=9999999\nProgramGrace=99999999\n", Bounds, "120|2097152"},
    {"a long line is cut at 127", "BBSname=" + kLongValue + "\n", [] { return std::string(Session.BBSname); }, kLongValue.substr(0, 127 - 8)},
    {"the rest of a long line is a line of its own",
     "BBSname=" + std::string(119, 'x') + "BBSid=PIECE\n", [] { return std::string(Session.BBSid); }, "PIECE"},
    {"a zero byte ends a line's text", "BBSname=Good\0BBSid=BAD\n"s, [] { return std::string(Session.BBSname) + "|" + std::string(Session.BBSid); }, "Good|TESTBBS"},
    {"packet switches are off by default", "", [] { return Switches(); }, "0|0|0"},
    {"packet switches in any case", "PacketCharset=cp437\r\nlongheaders=yes\nPersonalIndex=YES \n", [] { return Switches(); }, "437|1|1"},
    {"other values leave them off", "PacketCharset=UTF-8\nLongHeaders=1\nPersonalIndex=No\n", [] { return Switches(); }, "0|0|0"},
    {"garbage lines are skipped one by one",
     "\x01\xff\0BBSname=Hidden\n\xfe\xfd=\x80\x81\n\x1b[2J\nBBSphone=after garbage\n"s,
     [] { return std::string(Session.BBSname) + "|" + std::string(Session.BBSphone); }, "Test Board|after garbage"},
};

INSTANTIATE_TEST_SUITE_P(Configuration, ConfigurationLineTest, ::testing::ValuesIn(kLineCases), ByCaseName());

struct StaticKeyCase {
  const char* name;
  std::string content;
  const char *from, *forums, *user_dir;
};

class StaticKeyTest : public ConfigurationTest, public ::testing::WithParamInterface<StaticKeyCase> {};

TEST_P(StaticKeyTest, StaticFileKeysMatchByTheirBeginning) {
  const StaticKeyCase& c = GetParam();
  // On this system "C:" is an ordinary directory name, taken relative to the current directory.
  mkdir((dir / "C:").c_str(), 0777);
  WriteFile(dir / "C:/WAFFLE/USER/JOE/JOIN", "");
  Session = DoorSession{};
  WriteFile(dir / "waffle/system/static", c.content);
  // The result is not checked: the row with a tab before its path names a directory that was not
  // made, so a later step may end the run; the fields are compared either way.
  Read();
  EXPECT_EQ(Session.FromTemplate.view(), c.from);
  EXPECT_EQ(Session.ForumsFile.view(), c.forums);
  EXPECT_EQ(Session.UserDir.view(), c.user_dir);
  DosCloseAll();
}

// A key matches when the text before the colon begins with it: "USERNAME:" sets the user directory
// and "ForumsFile:" the forums file, while "net:" is too short for netnews. Blanks around the
// colon are dropped, but a tab after it becomes part of the value. The value starts after the
// first colon, so later ones stay in it.
const StaticKeyCase kStaticKeyCases[] = {
    {"blanks before and after the colon", "user     : C:/WAFFLE/USER\nforums: f\nnetnews: %A\n", "%A", "f", "C:/WAFFLE/USER"},
    {"case ignored, longer keys match", "USERNAME:  C:/WAFFLE/USER\nForumsFile:F2\nNetNewsHost: n\n", "n", "F2", "C:/WAFFLE/USER"},
    {"tabs after the colon are kept", "user:\tC:/WAFFLE/USER\nforums:\tx\n", "", "\tx", "\tC:/WAFFLE/USER"},
    {"later lines override", "forums: a\nforums: b\nuser: C:/WAFFLE/USER\n", "", "b", "C:/WAFFLE/USER"},
    {"other keys and lines without colon ignored", "system: Board\nuse C:/X\nnet: x\nuser: C:/WAFFLE/USER\n", "", "", "C:/WAFFLE/USER"},
    {"value may hold colons", "netnews: %A@host (%W: x)\nuser: C:/WAFFLE/USER\r\n", "%A@host (%W: x)", "", "C:/WAFFLE/USER"},
};

INSTANTIATE_TEST_SUITE_P(Configuration, StaticKeyTest, ::testing::ValuesIn(kStaticKeyCases), ByCaseName());

TEST_F(ConfigurationTest, PathsAreBuiltAsWritten) {
  // A DOS-style tree relative to the current directory.
  WriteFile(dir / "C:/WAFFLE/USER/JOE/JOIN", "comp.foo 0\n");
  mkdir((dir / "C:/WAFFLE/TMP").c_str(), 0777);
  WriteFile(dir / "waffle/system/static", "user: C:\\WAFFLE\\USER\n");
  // Three spellings of one directory: slashes become backslashes while the case of the letters is
  // kept in Session, yet all three work directories turn up in the same place on disk.
  WriteConfig("ScanDir=C:/WAFFLE/TMP\nMsgDir=c:\\waffle\\tmp\nCompDir=C:/Waffle\\Tmp\n");
  // The suffix is added to each work directory's name, TScan becoming TScan2, so that nodes do not
  // share one.
  Session.NodeSuffix = "2";
  ASSERT_FALSE(Read().has_value()) << console.errors;
  EXPECT_EQ(Session.JoinFile.view(), "C:\\WAFFLE\\USER\\JOE\\JOIN");
  EXPECT_EQ(Session.JoinSelectFile.view(), "C:\\WAFFLE\\USER\\JOE\\JOIN.TS");
  EXPECT_EQ(Session.NewJoinFile.view(), "C:\\WAFFLE\\USER\\JOE\\JOIN.NEW");
  EXPECT_EQ(Session.ScanDir.view(), "C:\\WAFFLE\\TMP\\TScan2");
  EXPECT_EQ(Session.MsgDir.view(), "c:\\waffle\\tmp\\TMsgs2");
  EXPECT_EQ(Session.CompDir.view(), "C:\\Waffle\\Tmp\\TComp2");
  EXPECT_EQ(ListDir(dir / "C:/WAFFLE/TMP"), (std::vector<std::string>{"TComp2", "TMsgs2", "TScan2"}));
  EXPECT_EQ(ListDir(dir / "C:/WAFFLE/TMP/TScan2"), std::vector<std::string>{"TESSARY.SCN"});
  EXPECT_EQ(ListDir(dir / "C:/WAFFLE/USER/JOE"), (std::vector<std::string>{"JOIN", "JOIN.NEW"}));
  EXPECT_EQ(Session.JoinSelectStream, nullptr);
  EXPECT_NE(Session.NewJoinStream, nullptr);
  EXPECT_NE(Session.ScanListStream, nullptr);
  CloseAllStreams();

  // With a selection file present it is opened, for reading only: also when
  // it is read-only and while another program reads it.
  const std::string select = dir / "C:/WAFFLE/USER/JOE/JOIN.TS";
  WriteFile(select, "comp.foo\n");
  chmod(select.c_str(), 0444);
  OtherProcess reader(select, "r");
  ASSERT_TRUE(reader.opened());
  // Drops the node suffix and the old stream pointers, so a select stream that is not null comes
  // from this read.
  Session = DoorSession{};
  ASSERT_FALSE(Read().has_value());
  EXPECT_NE(Session.JoinSelectStream, nullptr);
  CloseAllStreams();
  EXPECT_EQ(ReadFile(select), "comp.foo\n");
}

// Whatever an earlier run or a caller's archive left there goes, whatever its
// name: a name is an entry of the directory, never a path.
TEST_F(ConfigurationTest, WorkDirectoriesAreEmptiedCompletely) {
  WriteFile(dir / "victim", "outside");
  WriteFile(dir / "tmp/TScan/TESSARY.SCN", "stale scan list");
  WriteFile(dir / "tmp/TScan/OLD.DAT", "old");
  WriteFile(dir / "tmp/TScan/.hidden", "planted");
  WriteFile(dir / "tmp/TScan/SUBDIR/.deeper/INSIDE", "planted");
  WriteFile(dir / "tmp/TMsgs/MESSAGES.DAT", "old packet");
  // One file name on this disk, backslashes included. Read as a DOS path it would climb from
  // tmp/TMsgs two levels up to the victim file, which must come through untouched.
  WriteFile(dir / "tmp/TMsgs/\\..\\..\\victim", "planted");
  WriteFile(dir / "tmp/TComp/TESTBBS.QWK", "old archive");
  ASSERT_EQ(symlink((dir / "victim").c_str(), (dir / "tmp/TComp/LINK").c_str()), 0);
  WriteFile(dir / "waffle/user/JOE/JOIN.NEW", "stale new join file");
  WriteConfig("Debug=ignored\n");
  Session.Debug = 1;
  ASSERT_FALSE(Read().has_value()) << console.errors;
  EXPECT_EQ(ListDir(dir / "tmp/TScan"), (std::vector<std::string>{"TESSARY.SCN"}));
  EXPECT_EQ(ReadFile(dir / "tmp/TScan/TESSARY.SCN"), "");
  EXPECT_FALSE(PathExists(dir / "tmp/TScan/.hidden"));
  EXPECT_TRUE(ListDir(dir / "tmp/TMsgs").empty());
  EXPECT_TRUE(ListDir(dir / "tmp/TComp").empty());
  EXPECT_EQ(ReadFile(dir / "victim"), "outside");
  EXPECT_EQ(ReadFile(dir / "waffle/user/JOE/JOIN.NEW"), "");
  // In debug mode the scan list's path is a line of the log.
  EXPECT_EQ(Log(), Session.ScanDir.view().data() + std::string("\\TESSARY.SCN\r\n"));
  CloseAllStreams();

  // The read above emptied the directories, so they are filled again to show that RemoveWorkDir
  // takes hidden names and subdirectories along with the directory itself.
  WriteFile(dir / "tmp/TMsgs/.planted", "from an archive");
  WriteFile(dir / "tmp/TMsgs/sub/file", "from a child program");
  RemoveWorkDir(Session.MsgDir.view());
  RemoveWorkDir(Session.ScanDir.view());
  EXPECT_FALSE(PathExists(dir / "tmp/TMsgs"));
  EXPECT_FALSE(PathExists(dir / "tmp/TScan"));
  EXPECT_EQ(ReadFile(dir / "victim"), "outside");
}

// Declared ahead because the two types need each other: the case holds a function taking the test,
// and the test derives from a template over the case.
class FatalConfigTest;

struct FatalConfigCase {
  const char* name;
  std::function<void(FatalConfigTest&)> arrange;
  // Tells how far the run came: until the configuration has been read the log is TESSARY.LOG,
  // afterwards the board's tessary.log.
  std::string log_file;
  std::string message;  ///< "@" stands for the board's directory, "%" for it with backslashes
  int exit_code;
  std::string console_before;
};

class FatalConfigTest : public ConfigurationTest, public ::testing::WithParamInterface<FatalConfigCase> {
 public:
  std::string At(const std::string& relative) const { return dir / relative; }
  void Configure(const std::string& extra_lines) { WriteConfig(extra_lines); }
};

TEST_P(FatalConfigTest, FailuresEndTheRunThroughFatal) {
  const FatalConfigCase& c = GetParam();
  std::string message;
  for (char ch : c.message) message += ch == '@' ? dir.path() : std::string(1, ch);
  Session = DoorSession{};
  WriteConfig();
  DosSetEnv("TESSARY", dir / "tessary.cfg");
  DosSetEnv("WAFFLE", dir / "waffle/system/static");
  std::remove((dir / "TESSARY.LOG").c_str());
  std::remove((dir / "tessary.log").c_str());
  console.errors.clear();
  Session.UserId = "JOE";
  Session.LogFile = "TESSARY.LOG";  // as the command line leaves it
  c.arrange(*this);
  // Cleared after arrange, whose calls may set errno: the row without WAFFLE expects error number
  // 0.
  errno = 0;
  // The steps of Read, spelled out, because Read would set the id back to JOE and undo the NOBODY
  // row.
  std::optional<int> code = RunCatchingExit([] {
    ReadConfiguration();
    PrepareWorkDirs();
    OpenJoinFiles();
  });
  ASSERT_TRUE(code.has_value());
  // The error number, or 1 when no library call failed.
  EXPECT_EQ(*code, c.exit_code != 0 ? c.exit_code : 1);
  std::string log = ReadFile(dir / c.log_file).value_or("<no log>");
  // The message may hold paths and dots, so its special characters get a backslash first:
  // "TESSARY.CFG!" becomes "TESSARY\.CFG!" and matches only itself.
  std::regex pair("! " + std::regex_replace(message, std::regex(R"([\\^$.|?*+()\[\]{}])"), R"(\$&)") +
                  R"(\r\n! Error # )" + std::to_string(c.exit_code) + R"( \([^)]*\) Dos Error # \d+ Heap \d+ \(\d+\)\r\n)");
  EXPECT_TRUE(std::regex_match(log, pair)) << log;
  EXPECT_EQ(console.errors.rfind(c.console_before + "! " + message + "\n! Error # ", 0), 0u) << console.errors;
  EXPECT_EQ(DosOpenCount(), 0);
}

const FatalConfigCase kFatalConfigCases[] = {
    {"no TESSARY and no TESSARY.CFG in any case",
     [](FatalConfigTest& t) {
       DosSetEnv("TESSARY", std::nullopt);
       // With TESSARY unset the door looks for TESSARY.CFG in any letter case, so the board's own
       // file would be found.
       std::remove(t.At("tessary.cfg").c_str());
     },
     "TESSARY.LOG", "Couldn't read config file named: TESSARY.CFG!", ENOENT, ""},
    {"TESSARY names a missing file", [](FatalConfigTest& t) { DosSetEnv("TESSARY", t.At("none.cfg")); }, "TESSARY.LOG",
     "Couldn't read config file named: @/none.cfg!", ENOENT, ""},
    {"WAFFLE not set", [](FatalConfigTest&) { DosSetEnv("WAFFLE", std::nullopt); }, "tessary.log",
     "Waffle environment variable not set.", 0, ""},
    {"WAFFLE names a missing file", [](FatalConfigTest& t) { DosSetEnv("WAFFLE", t.At("nostatic")); }, "tessary.log",
     "Waffle environment variable must point to the static file.", ENOENT,
     "Waffle environment variable must point to the static file.\n"
     "       For example: /waffle/system/static\n"},
    {"caller without a user directory", [](FatalConfigTest&) { Session.UserId = "NOBODY"; }, "tessary.log",
     "Error opening @/waffle/user/NOBODY/JOIN.NEW", ENOENT, ""},
    {"scan directory whose parent is missing", [](FatalConfigTest& t) { t.Configure("ScanDir=" + t.At("gone") + "\n"); },
     "tessary.log", "Error opening @/gone/TScan", ENOENT, ""},
};

INSTANTIATE_TEST_SUITE_P(Configuration, FatalConfigTest, ::testing::ValuesIn(kFatalConfigCases), ByCaseName());

}  // namespace
