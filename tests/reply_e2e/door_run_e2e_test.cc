// The real door with a local caller who uploads a reply packet from the
// holding directory: U, then Q, from a pipe.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "reply_e2e/reply_e2e_fixture.h"
#include "support/menu_prompt.h"

namespace {

class DoorRunE2eTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    WriteStandIns(dir / "bin", dir / "record");
  }
  ProcessResult RunDoor() {
    return RunProgram({TESSARY_BINARY, "/UJOE", "Joe"}, dir.path(),
                      {"FOSSIL", "COMSPEC", "PATH=" + StandInPath(dir / "bin")}, "uq", 60);
  }
};

std::string NewsTo(const std::string& conference, const std::string& text) {
  return Reply(ReplyHeaderFields(' ', conference, "ALL", "Re: foo", ""), text);
}

std::string MailTo(const std::string& to_line) {
  return Reply(ReplyHeaderFields('+', "0", "BOB", "Hi", ""), to_line + "\xE3Hello.\xE3");
}

// The mail's "From " line carries the real time of the run.
std::string WithoutTime(const std::string& hand_off) {
  static const std::regex from_line("^From JOE  [A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [^\r\n]*\r\n");
  return std::regex_replace(hand_off, from_line, "From JOE  (time)\r\n", std::regex_constants::format_first_only);
}

struct UploadCase {
  const char* name;
  bool forged;
  /// Given the board's directory.
  std::function<std::vector<ArchiveMember>(const std::string& dir)> members;
  std::vector<std::pair<std::string, std::string>> handed;  // program, golden
  std::string screen;
  bool kept;  // replies were kept for the sysop
};

class UploadedPacketTest : public DoorRunE2eTest, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(UploadedPacketTest, AnUploadedPacketReachesNewsAndMailAndTheMenuComesBack) {
  const UploadCase& c = GetParam();
  const std::vector<ArchiveMember> members = c.members(dir.path());
  if (c.forged) {
    ForgedArchive(dir / "hold/TESTBBS.REP", members, dir / "stage");
  } else {
    ZipArchive(dir / "hold/TESTBBS.REP", members, dir / "stage");
  }
  ProcessResult r = RunDoor();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(PathExists(dir / "ran"));
  EXPECT_FALSE(PathExists(dir / "escaped"));
  std::vector<HandOff> runs = RecordedHandOffs(dir / "record");
  ASSERT_EQ(runs.size(), c.handed.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].program, c.handed[i].first);
    EXPECT_EQ(WithoutTime(runs[i].input), E2eGolden(c.handed[i].second));
  }
  if (!runs.empty()) {
    EXPECT_EQ(runs.back().args, std::vector<std::string>{"bob"});
  }
  // After the import the menu is back and takes the Q.
  std::size_t import_end = r.out.find(c.screen);
  ASSERT_NE(import_end, std::string::npos) << r.out;
  std::size_t menu = r.out.find(kMenuPrompt, import_end);
  ASSERT_NE(menu, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Q\n", menu), std::string::npos);
  EXPECT_NE(Log().find("+ Reply upload\r\n"), std::string::npos);
  EXPECT_NE(Log().find("+ Quit requested\r\n+ User returning to Waffle\r\n"), std::string::npos) << Log();
  // The caller's packet is renamed once imported; the work directories are
  // gone, and only what was refused is kept.
  EXPECT_EQ(ListDir(dir / "hold"), std::vector<std::string>{"TESTBBS.RE~"});
  EXPECT_EQ(ListDir(dir / "tmp"), c.kept ? std::vector<std::string>{"Refused"} : std::vector<std::string>{});
}

const UploadCase kUploadCases[] = {
    {"a packet from a reader",
     false,
     [](const std::string&) {
       return std::vector<ArchiveMember>{
           {"TESTBBS.MSG", FirstBlock("TESTBBS") + NewsTo("1", "Foo \xC4 bar.\xE3") + MailTo("To: bob")}};
     },
     {{"rnews", "door_news.rnw"}, {"rmail", "door_mail.rnw"}},
     "Message Imported.\n",
     false},
    {"a hostile packet",
     true,
     [](const std::string& dir) {
       return std::vector<ArchiveMember>{
           {"../../TESTBBS.MSG", FirstBlock("TESTBBS") + MailTo("To: bob;touch " + dir + "/ran") + MailTo("To: $(id)") +
                                     NewsTo("77", "no such area\xE3")},
           {dir + "/escaped", "absolute"}};
     },
     {},
     "Couldn't match msg area! REP packet bad.",
     true},
};

INSTANTIATE_TEST_SUITE_P(DoorRunE2e, UploadedPacketTest, ::testing::ValuesIn(kUploadCases), ByCaseName());

// A reader resends the packet in the caller's next call, unsure the first
// one went through: the record in the user directory keeps it from being
// posted twice.
TEST_F(DoorRunE2eTest, ThePacketSentAgainInTheNextRunIsNotPostedAgain) {
  std::vector<ArchiveMember> packet = {
      {"TESTBBS.MSG", FirstBlock("TESTBBS") + NewsTo("1", "Foo \x82 bar.\xE3") + MailTo("To: bob")}};
  const char* logged[] = {"+ Replies: 2 replies handed over, 0 duplicates skipped, 0 kept for the sysop, 0 skipped\r\n",
                          "+ Replies: 0 replies handed over, 2 duplicates skipped, 0 kept for the sysop, 0 skipped\r\n"};
  for (const char* expected : logged) {
    SCOPED_TRACE(expected);
    std::remove((dir / "tessary.log").c_str());
    ZipArchive(dir / "hold/TESTBBS.REP", packet, dir / "stage");
    ProcessResult r = RunDoor();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(Log().find(expected), std::string::npos) << Log();
    EXPECT_EQ(RecordedHandOffs(dir / "record").size(), 2u);
  }
  EXPECT_NE(RecordedHandOffs(dir / "record")[0].input.find("\r\nFoo e bar.\r\n"), std::string::npos);
}

}  // namespace
