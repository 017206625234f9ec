// The caller hanging up at every place the door waits for them, and while a
// transfer program has the line: the run ends as a lost carrier, with the
// error number as exit code, and the join file and email as they were (or
// replaced, when the download had already gone out).
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "faults/fault_fixture.h"

namespace {

enum class Place { kMenu, kPager, kDownloadQuestion, kEmailQuestion, kCountdown, kSending, kReceiving };

struct HangUpCase {
  const char* name;
  Place place;
};

class HangUpTest : public FaultTest, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(HangUpTest, EndsAsLostCarrierAndKeepsEverything) {
  const Place place = GetParam().place;
  MakeBoard(3, 5, 4);
  std::string help;
  for (int i = 1; i <= 40; ++i) help += "help line " + std::to_string(i) + "\n";
  WriteFile(dir / "tessary.hlp", help);
  WriteConfig("MaxMsgsPer=5000\nMaxMsgsTotal=20000\nHelpFile=" + (dir / "tessary.hlp") + "\n");
  WriteFile(dir / "marks/reply.txt", "To: all\r\nSubject: hello\r\n\r\nA reply.\r\n");
  WriteBatch("tssend", place == Place::kSending, "rm -f -- \"${1%/*}\"/*");
  WriteBatch("tsrcv", place == Place::kReceiving, "cp " + (dir / "marks/reply.txt") + " \"$1/TESTBBS.TXT\"");

  PtyCaller caller;
  StartRemote(caller);
  pid_t batch = -1;
  switch (place) {
    case Place::kMenu:
      break;
    case Place::kPager:
      caller.Send("h");
      ASSERT_TRUE(caller.WaitFor("[more (Y/n)?]")) << caller.Received();
      break;
    case Place::kDownloadQuestion:
      caller.Send("d");
      ASSERT_TRUE(caller.WaitFor("[y,n,H] -> ")) << caller.Received();
      break;
    case Place::kEmailQuestion:
      caller.Send("u");
      ASSERT_TRUE(caller.WaitFor("Is this an Email message? (Yes or No) [y,N] -> ")) << caller.Received();
      break;
    case Place::kCountdown:
      caller.Send("d");
      ASSERT_TRUE(caller.WaitFor("[y,n,H] -> ")) << caller.Received();
      caller.Send("h");
      ASSERT_TRUE(caller.WaitFor("Press Esc to abort auto-logoff")) << caller.Received();
      break;
    case Place::kSending:
      caller.Send("d");
      ASSERT_TRUE(caller.WaitFor("[y,n,H] -> ")) << caller.Received();
      caller.Send("y");
      batch = WaitForBatch("tssend");
      ASSERT_GT(batch, 0) << caller.Received();
      break;
    case Place::kReceiving:
      caller.Send("u");
      batch = WaitForBatch("tsrcv");
      ASSERT_GT(batch, 0) << caller.Received();
      break;
  }
  caller.HangUp();
  // The transfer program finishes its work after the line has gone.
  if (batch > 0) Release(place == Place::kSending ? "tssend" : "tsrcv");
  const int code = caller.WaitExit();
  EXPECT_FALSE(HasSanitizerReport(caller.LocalErrors())) << caller.LocalErrors();

  const std::string log = LogLines();
  std::smatch fatal;
  ASSERT_TRUE(std::regex_search(log, fatal, std::regex("\n! ! Lost carrier\n! Error # (\\d+) \\(")))
      << log;
  EXPECT_NE(code, 0);
  EXPECT_EQ(code, std::stoi(fatal[1].str()));
  EXPECT_EQ(log.find("+ User returning to Waffle"), std::string::npos) << log;
  EXPECT_EQ(ReadFile(dir / "waffle/user/JOE/JOIN"), place == Place::kCountdown ? NewJoin() : OldJoin());
  EXPECT_EQ(Email().size(), 4u);
  // No reply was handed on for a caller who left before answering.
  EXPECT_EQ(log.find("Message Imported"), std::string::npos);
}

const HangUpCase kHangUpCases[] = {
    {"AtTheMenu", Place::kMenu},
    {"InTheHelpPager", Place::kPager},
    {"AtTheDownloadQuestion", Place::kDownloadQuestion},
    {"AtTheEmailQuestion", Place::kEmailQuestion},
    {"DuringTheAutoLogoffCountdown", Place::kCountdown},
    {"WhileThePacketIsSent", Place::kSending},
    {"WhileARepliesFileIsReceived", Place::kReceiving},
};

INSTANTIATE_TEST_SUITE_P(Faults, HangUpTest, ::testing::ValuesIn(kHangUpCases),
                         [](const ::testing::TestParamInfo<HangUpCase>& param) { return std::string(param.param.name); });

}  // namespace
