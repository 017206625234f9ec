// A DOS command line holds 127 characters. A recipient long enough to push the
// redirection of the hand-off file past that must not reach the mail program
// cut short: it would read the door's own input in place of the reply.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "base/door_session.h"
#include "reply_e2e/reply_e2e_fixture.h"

namespace {

class LongTailE2eTest : public ReplyE2eTest {};

struct SwapCase {
  const char* name;
  int16_t swap_mode;
  bool handed;
};

class LongTailSwapTest : public LongTailE2eTest, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(LongTailSwapTest, ARecipientThatWouldCutTheCommandLineIsKeptNotRun) {
  const SwapCase& c = GetParam();
  const std::string to = "bob@example.com" + std::string(100, ' ') + "carol";
  Session.SwapMode = c.swap_mode;
  UploadPacket({{"TESTBBS.MSG", FirstBlock("TESTBBS") + Mail('+', "To: " + to + "\xE3Hello.\xE3")}});
  ASSERT_TRUE(ImportPacket());
  std::vector<HandOff> runs = HandOffs();
  if (c.handed) {
    // Whole, the line reaches the program with both words and the file.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"bob@example.com", "carol"}));
    EXPECT_NE(runs[0].input.find("\r\nTo: " + to + "\r\n"), std::string::npos);
    EXPECT_NE(console.screen.find("Message Imported.\n"), std::string::npos);
    return;
  }
  EXPECT_TRUE(runs.empty());
  EXPECT_NE(console.screen.find("RMail.Exe did not take this message (command line too long).\n"
                                "It has been kept for the sysop.\n"),
            std::string::npos);
  EXPECT_EQ(console.screen.find("Message Imported"), std::string::npos);
  EXPECT_TRUE(std::regex_match(Log(), std::regex("! RMail\\.Exe not run: command line too long; reply kept as "
                                                 "[^\r\n]*/Refused/JOE-261221-104925-[A-Za-z0-9]{6}\r\n")))
      << Log();
  ASSERT_EQ(KeptHandOffs().size(), 1u);
  EXPECT_NE(KeptHandOffs()[0].find("\r\nTo: " + to + "\r\n"), std::string::npos);
}

const SwapCase kSwapCases[] = {{"through the swapper", 1, false}, {"through the spawn kit", 0, true}};

INSTANTIATE_TEST_SUITE_P(LongTailE2e, LongTailSwapTest, ::testing::ValuesIn(kSwapCases), ByCaseName());

}  // namespace
