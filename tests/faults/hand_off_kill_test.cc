// The door killed outright in the hand-off of a reply, between the start of
// the news or mail program and the rename of the caller's record. The same
// packet uploaded again then hands no reply over twice, and every reply is
// delivered or kept for the sysop.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "faults/fault_fixture.h"
#include "reply_e2e/reply_e2e_fixture.h"

namespace fs = std::filesystem;

namespace {

enum class Point {
  kBeforeDelivery,  // the program has started and not read the reply
  kAfterDelivery,   // the program took the reply; the door has not seen it return
  kRecordWrite,     // the record's new copy is being written
};

struct HandOffKillCase {
  const char* name;
  bool news;
  bool unix_form;
  Point point;
  int delivered;  // copies the program took over both runs
  int kept;       // copies in Refused after both; -1: none or one (the kill may land after the rename)
};

// A news or mail program that takes a reply as a news server or an MTA would:
// a news server refuses a second article with a Message-ID it has (exit 100, as
// the shipped wrapper says so). A mark file makes it kill the door, once, at
// one point.
std::string Program(const std::string& name, const std::string& root) {
  const std::string rec = root + "/record", marks = root + "/marks", user = root + "/waffle/user/JOE";
  return "rec='" + rec + "'; marks='" + marks + "'\n"
         "mkdir -p \"$rec\"\n" +
         DoorPidFunction() +
         "if [ -e \"$marks/before\" ]; then rm -f \"$marks/before\"; kill -9 \"$(door_pid)\"; exit 1; fi\n"
         "cat > \"$rec/new.$$\"\n"
         "id=$(sed -n 's/^Message-ID: //p' \"$rec/new.$$\" | head -n 1)\n"
         "if [ -n \"$id\" ] && grep -qxF \"$id\" \"$rec/ids\" 2>/dev/null; then\n"
         "  rm -f \"$rec/new.$$\"; echo '441 435 Duplicate' >&2; exit 100\n"
         "fi\n"
         "[ -n \"$id\" ] && echo \"$id\" >> \"$rec/ids\"\n"
         "n=$(printf '%03d' \"$(ls \"$rec\" | grep -c '\\.in$')\")\n"
         "printf '%s\\n' " + name + " \"$#\" \"$@\" > \"$rec/$n.args\"\n"
         "mv \"$rec/new.$$\" \"$rec/$n.in\"\n"
         "if [ -e \"$marks/after\" ]; then rm -f \"$marks/after\"; kill -9 \"$(door_pid)\"; exit 0; fi\n"
         "if [ -e \"$marks/record\" ]; then\n"
         "  rm -f \"$marks/record\"; door=$(door_pid)\n"
         // Watches for the record's temporary file, for as long as the door runs.
         "  ( i=0; while [ $i -lt 100000 ] && [ -d /proc/$door ]; do\n"
         "      for f in '" + user + "'/TSRPL*; do [ -e \"$f\" ] && { kill -9 $door; exit 0; }; done\n"
         "      i=$((i+1))\n"
         "    done ) </dev/null >/dev/null 2>&1 &\n"
         "fi\n"
         "exit 0\n";
}

const char* MarkName(Point point) {
  switch (point) {
    case Point::kBeforeDelivery:
      return "before";
    case Point::kAfterDelivery:
      return "after";
    case Point::kRecordWrite:
      return "record";
  }
  return "";
}

class HandOffKillTest : public FaultTest, public ::testing::WithParamInterface<HandOffKillCase> {
 protected:
  ProcessResult Upload() {
    std::vector<std::string> env = DoorEnv();
    env.push_back("FOSSIL");
    return RunProgram({TESSARY_BINARY, "/UJOE", "/P0", "/B19200", "Joe"}, dir.path(), env, "uq", 60);
  }
  std::vector<std::string> Named(const std::string& directory, const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& name : ListDir(directory)) {
      if (name.rfind(prefix, 0) == 0) found.push_back(name);
    }
    return found;
  }
};

TEST_P(HandOffKillTest, TheSamePacketAgainHandsNothingOverTwiceAndLosesNothing) {
  const HandOffKillCase& c = GetParam();
  MakeBoard(2, 1, 0);
  WriteConfig("MaxMsgsPer=5000\nMaxMsgsTotal=20000\n" +
              std::string(c.unix_form ? "HandOff=Unix\nBoardDomain=tessary.test\n" : ""));
  WriteScript(dir / "bin/rnews", Program("rnews", dir.path()));
  WriteScript(dir / "bin/RMail", Program("rmail", dir.path()));
  const std::string reply = c.news ? Reply(ReplyHeaderFields(' ', "1", "ALL", "Hello", ""), "Hi all.\xE3")
                                   : Reply(ReplyHeaderFields('+', "0", "BOB", "Lunch", ""), "To: bob\xE3Noon.\xE3");
  ZipArchive(dir / "hold/TESTBBS.REP", {{"TESTBBS.MSG", FirstBlock("TESTBBS") + reply}}, dir / "stage");
  WriteFile(dir / ("marks/" + std::string(MarkName(c.point))), "");

  ProcessResult first = Upload();
  EXPECT_FALSE(HasSanitizerReport(first.err)) << first.err;
  if (c.point != Point::kRecordWrite) {
    ASSERT_EQ(first.exit_code, 128 + 9) << first.err << LogLines();
    // Killed: the packet was not marked imported.
    EXPECT_EQ(ListDir(dir / "hold"), std::vector<std::string>{"TESTBBS.REP"});
  }
  for (const char* mark : {"before", "after", "record"}) fs::remove(dir / ("marks/" + std::string(mark)));

  if (ListDir(dir / "hold") == std::vector<std::string>{"TESTBBS.RE~"}) {
    fs::rename(dir / "hold/TESTBBS.RE~", dir / "hold/TESTBBS.REP");  // the caller sends it again all the same
  }
  ProcessResult second = Upload();
  EXPECT_EQ(second.exit_code, 0) << second.err << LogLines();
  EXPECT_FALSE(HasSanitizerReport(second.err)) << second.err;

  EXPECT_EQ(static_cast<int>(RecordedHandOffs(dir / "record").size()), c.delivered) << LogLines();
  const int kept = static_cast<int>(ListDir(dir / "tmp/Refused").size());
  if (c.kept >= 0) {
    EXPECT_EQ(kept, c.kept) << LogLines();
  } else {
    EXPECT_LE(kept, 1) << LogLines();
  }
  if (kept > 0) {
    EXPECT_NE(LogLines().find("! Reply found being handed over by an earlier run: it may have been sent already"),
              std::string::npos)
        << LogLines();
  }
  // Dealt with: out of U's way, and nothing half-written is left.
  EXPECT_EQ(ListDir(dir / "hold"), std::vector<std::string>{"TESTBBS.RE~"});
  EXPECT_EQ(Named(board.CallerDir(), "TSRPL"), std::vector<std::string>{});
  EXPECT_EQ(Named(dir / "tmp/Refused", "TSKP-"), std::vector<std::string>{});
  EXPECT_EQ(ListDir(dir / "tmp"), kept > 0 ? std::vector<std::string>{"Refused"} : std::vector<std::string>{});
}

const HandOffKillCase kHandOffKillCases[] = {
    {"mail before the program took it", false, false, Point::kBeforeDelivery, 0, 1},
    {"mail after the program took it", false, false, Point::kAfterDelivery, 1, 1},
    {"mail while the record is written", false, false, Point::kRecordWrite, 1, -1},
    {"Unix mail after the program took it", false, true, Point::kAfterDelivery, 1, 1},
    {"news before the program took it", true, false, Point::kBeforeDelivery, 0, 1},
    {"news after the program took it", true, false, Point::kAfterDelivery, 1, 1},
    {"Unix news before the program took it", true, true, Point::kBeforeDelivery, 1, 0},
    {"Unix news after the program took it", true, true, Point::kAfterDelivery, 1, 0},
    {"Unix news while the record is written", true, true, Point::kRecordWrite, 1, 0},
};

INSTANTIATE_TEST_SUITE_P(Faults, HandOffKillTest, ::testing::ValuesIn(kHandOffKillCases), ByCaseName());

}  // namespace
