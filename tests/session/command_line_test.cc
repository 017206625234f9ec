/*
 * Feeds argument lists to ParseCommandLine and checks what they leave in the global Session, or
 * how they end the run. A table of good command lines is compared field by field, the help request
 * must print its screen and end with code 0, and missing or unfit user ids and node suffixes must
 * end the run with a line in the log. Session outlives a parse, so the tests put a fresh
 * DoorSession in place before each command line whose fields they check.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/door_exit.h"
#include "base/door_session.h"
#include "session/command_line.h"
#include "test_support.h"

namespace {

// What a command line leaves in the session. A row names the caller and what
// its switches are about; the rest is checked against the start values.
struct OptionCase {
  std::vector<std::string> args;
  const char* user;
  const char* real;
  int port = 0;
  int bps = 9600;
  int minutes = 60;
  const char* node = "";
  int debug = 0;
  int update = 1;
  int permit = 0;
  int swap = 0;
};

class CommandLineTest : public DoorTest {
 protected:
  // Gives nothing when the parser returns and the exit code when it ends the run. The pointers in
  // argv borrow from args, which outlives the call, and no null pointer closes the array, so the
  // parser has to stop by the count.
  std::optional<int> Parse(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"tessary"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    return RunCatchingExit([&] { ParseCommandLine(static_cast<int>(argv.size()), argv.data()); });
  }
};

class OptionTest : public CommandLineTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionTest, OptionsFillTheSession) {
  const OptionCase& c = GetParam();
  Session = DoorSession{};
  ASSERT_FALSE(Parse(c.args).has_value());
  EXPECT_EQ(Session.UserId.view(), c.user);
  EXPECT_EQ(Session.RealName.view(), c.real);
  EXPECT_EQ(Session.Port, c.port);
  EXPECT_EQ(Session.Bps, c.bps);
  EXPECT_EQ(Session.MinutesAllowed, c.minutes);
  EXPECT_EQ(Session.NodeSuffix.view(), c.node);
  EXPECT_EQ(Session.Debug, c.debug);
  EXPECT_EQ(Session.UpdateLastRead, c.update);
  EXPECT_EQ(Session.PermitLongDownload, c.permit);
  EXPECT_EQ(Session.SwapMode, c.swap);
  EXPECT_EQ(Session.LogFile.view(), "TESSARY.LOG");
}

// Words without a switch are joined by blanks into the real name, even around a switch, and the
// user id stands in when there are none. Names keep 25 characters: 13 + 1 + 11 leaves
// "Abcdefghijklm Nopqrstuvwx". Minutes that are zero, negative or no number leave 60, and a rate
// of 99999 is held at 32767. /BLOCAL gives port 0 whether /P2 comes before or after it; otherwise
// the last of two equal switches counts. Unknown switches pass without effect.
const OptionCase kOptionCases[] = {
    {.args = {"/uJoe", "/p2", "/b2400", "/t45"}, .user = "Joe", .real = "Joe", .port = 2, .bps = 2400, .minutes = 45},
    {.args = {"/UJOE", "John", "Q", "Public"}, .user = "JOE", .real = "John Q Public"},
    {.args = {"JOE", "/P1", "SMITH", "/UJ"}, .user = "J", .real = "JOE SMITH", .port = 1},
    {.args = {"/UJ", "Abcdefghijklm", "Nopqrstuvwxyz"}, .user = "J", .real = "Abcdefghijklm Nopqrstuvwx"},
    {.args = {"/UJ", "/T0"}, .user = "J", .real = "J", .minutes = 60},
    {.args = {"/UJ", "/T-5"}, .user = "J", .real = "J", .minutes = 60},
    {.args = {"/UJ", "/Tabc"}, .user = "J", .real = "J", .minutes = 60},
    {.args = {"/UJ", "/T 30"}, .user = "J", .real = "J", .minutes = 30},
    {.args = {"/UJ", "/N123"}, .user = "J", .real = "J", .node = "123"},
    {.args = {"/UJ", "/P2", "/BLOCAL"}, .user = "J", .real = "J", .port = 0},
    {.args = {"/UJ", "/Blocal", "/P2"}, .user = "J", .real = "J", .port = 0},
    {.args = {"/UJ", "-D", "/L", "/A", "/S2"},
     .user = "J", .real = "J", .debug = 1, .update = 0, .permit = 1, .swap = 2},
    {.args = {"/UJ", "/Dxyz", "/Lfoo", "/S"}, .user = "J", .real = "J", .debug = 1, .update = 0, .swap = 0},
    {.args = {"/UJ", "/x", "/RJOE", "/C", "/"}, .user = "J", .real = "J"},
    {.args = {"/UA", "/UB", "/P1", "/P3"}, .user = "B", .real = "B", .port = 3},
    {.args = {"/UJ", "/B99999"}, .user = "J", .real = "J", .bps = 32767},
};

// Named by the words of the command line.
std::string ArgumentsName(const ::testing::TestParamInfo<OptionCase>& param) {
  std::string name;
  for (const std::string& arg : param.param.args) name += (name.empty() ? "" : "_") + CaseName(arg);
  return name;
}

INSTANTIATE_TEST_SUITE_P(CommandLine, OptionTest, ::testing::ValuesIn(kOptionCases), ArgumentsName);

struct HelpCase {
  const char* name;
  std::vector<std::string> args;
};

class HelpTest : public CommandLineTest, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(HelpTest, HelpScreenEndsWithCodeZeroWithoutUserId) {
  const std::vector<std::string>& args = GetParam().args;
  EXPECT_EQ(Parse(args), 0);
  const std::string& out = console.screen;
  EXPECT_EQ(out.rfind("Tessary 1.00r (Heap: ", 0), 0u);
  size_t usage = out.find("tessary [REALNAME]");
  ASSERT_NE(usage, std::string::npos);
  // The usage lines, from the line that names the program on.
  EXPECT_EQ(out.substr(usage), GoldenFile("session", "help_screen"));
  // Line 2 is a 61-character notice; line 3 says when the program was built.
  size_t l2 = out.find('\n') + 1;
  size_t l3 = out.find('\n', l2);
  EXPECT_EQ(l3 - l2, 61u);
  EXPECT_EQ(out.compare(l3 + 1, 12, "Compiled at "), 0);
}

const HelpCase kHelpCases[] = {{"alone", {"/?"}}, {"among other options", {"/UJOE", "/?", "/Qxyz"}}};

INSTANTIATE_TEST_SUITE_P(CommandLine, HelpTest, ::testing::ValuesIn(kHelpCases), ByCaseName());

TEST_F(CommandLineTest, MissingOrUnsafeUserIdIsFatal) {
  for (const auto& args : {std::vector<std::string>{}, {"/U"}, {"JOE", "/P1"}}) {
    Session = DoorSession{};
    // The log is appended to, so the check for its first line needs the last pass's file gone.
    std::remove((dir / "TESSARY.LOG").c_str());
    // Fatal ends with errno when it is set; a leftover value here would replace the 1 expected
    // below.
    errno = 0;
    std::optional<int> code = Parse(args);
    // No library call failed, yet the run failed: not the normal end's 0.
    EXPECT_EQ(code, 1);
    std::string log = ReadFile(dir / "TESSARY.LOG").value_or("");
    EXPECT_EQ(log.rfind("! Specify username on command line! (Use /? for help).\r\n! Error # ", 0), 0u) << log;
    EXPECT_NE(console.errors.find("! Specify username on command line!"), std::string::npos);
  }
  for (const auto& id : {"/U..", "/U../../etc", "/UA\\B", "/UC:X"}) {
    // The id becomes a directory name below the user directory, so a separator, a drive colon or
    // ".." would lead to another place.
    Session = DoorSession{};
    EXPECT_TRUE(Parse({id}).has_value()) << id;
  }
  // The door keeps 25 characters: a longer id would be cut to another user's.
  Session = DoorSession{};
  std::remove((dir / "TESSARY.LOG").c_str());
  EXPECT_TRUE(Parse({"/U" + std::string(25, 'A') + "B"}).has_value());
  EXPECT_NE(ReadFile(dir / "TESSARY.LOG").value_or("").find("! Invalid username on command line!"), std::string::npos);
  Session = DoorSession{};
  EXPECT_FALSE(Parse({"/U" + std::string(25, 'A')}).has_value());
  EXPECT_EQ(Session.UserId.view(), std::string(25, 'A'));
  // A node suffix that would name another directory than the node's own, or
  // one too long to keep whole ("1000" and "1001" cut alike would share one).
  for (const auto& node : {"/N\\..", "/N/..", "/N.", "/NC:", "/N1000", "/N12345"}) {
    Session = DoorSession{};
    // Three characters is the longest suffix: the option table takes /N123, while /N1000 is
    // refused here.
    EXPECT_TRUE(Parse({"/UJOE", node}).has_value()) << node;
    EXPECT_NE(ReadFile(dir / "TESSARY.LOG").value_or("").find("! Invalid node on command line!"), std::string::npos);
  }
}

}  // namespace
