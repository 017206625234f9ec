// A plain text reply handed to the real interpreter stand-in and the recording
// news and mail programs.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "reply/text_reply.h"
#include "reply_e2e/reply_e2e_fixture.h"
#include "base/door_exit.h"
#include "base/door_session.h"

namespace {

class TextReplyE2eTest : public ReplyE2eTest {};

TEST_F(TextReplyE2eTest, TheEmailAnswerChoosesNewsOrMail) {
  struct Case {
    const char* keys;
    std::string reply;
    HandOff expected;
  } cases[] = {
      {"n", "Hi all.\r\nSecond line \xC4\xC4 ok.\r\n", {"rnews", {"-v"}, Golden("text_news.rnw")}},
      {"Y", "To: joe\r\nHello Joe.\r\n", {"rmail", {"joe"}, Golden("text_mail.rnw")}},
  };
  std::size_t runs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    WriteFile(comp + "/testbbs.txt", c.reply);
    Session.PacketMode = 1;
    console.screen.clear();
    console.Type(c.keys);
    EXPECT_EQ(RunCatchingExit([] { ImportTextReply(); }), std::nullopt);
    std::vector<HandOff> handed = HandOffs();
    ASSERT_EQ(handed.size(), ++runs);
    EXPECT_EQ(handed.back().program, c.expected.program);
    EXPECT_EQ(handed.back().args, c.expected.args);
    EXPECT_EQ(handed.back().input, c.expected.input);
    EXPECT_NE(console.screen.find("Message Imported\n"), std::string::npos);
    EXPECT_EQ(ListDir(msgs), std::vector<std::string>{});
    EXPECT_EQ(ListDir(comp), std::vector<std::string>{});
  }
}

TEST_F(TextReplyE2eTest, AHostileRecipientInATextReplyRunsNothing) {
  std::string marker = dir / "ran";
  for (std::string to : {"joe;touch " + marker, "joe|touch " + marker, "`touch " + marker + "`", "-f" + marker}) {
    SCOPED_TRACE(to);
    WriteFile(comp + "/TESTBBS.TXT", "To: " + to + "\r\nHello.\r\n");
    Session.PacketMode = 1;
    console.screen.clear();
    console.Type("y");
    EXPECT_EQ(RunCatchingExit([] { ImportTextReply(); }), std::nullopt);
    EXPECT_NE(console.screen.find("Recipient address not allowed: \"" + to + "\"\nIt has been kept for the sysop.\n"),
              std::string::npos);
  }
  EXPECT_TRUE(HandOffs().empty());
  EXPECT_FALSE(PathExists(marker));
}

}  // namespace
