#include "reply/text_reply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "reply/reply_fixture.h"
#include "session/door_exit.h"
#include "session/door_session.h"

namespace {

class TextReplyTest : public ReplyTest {};

TEST_F(TextReplyTest, NewsAndMailRepliesMatchTheGoldenHandOffFiles) {
  struct Case {
    const char* keys;
    std::string reply;
    std::string golden;
    std::string echo;
  } cases[] = {
      {"x\r", "Hi all.\r\nSecond line \xC4\xC4 ok.\r\n", "text_news.rnw", "N\n"},
      {"h", "Hi all.\r\nSecond line \xC4\xC4 ok.\r\n", "text_news.rnw", "N\n"},
      {"n", "Hi all.\r\nSecond line \xC4\xC4 ok.\r\n", "text_news.rnw", "N\n"},
      {"y", "To: joe\r\nHello Joe.\r\n", "text_mail.rnw", "Y\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    console.screen.clear();
    WriteTextReply(c.reply);
    console.Type(c.keys);
    ImportUnpackedTextReply();
    EXPECT_EQ(KeptHandOffs().back(), Golden(c.golden));
    EXPECT_NE(console.screen.find("[y,N] -> " + c.echo + "Importing reply...                                   \n"),
              std::string::npos);
    EXPECT_EQ(ListDir(msgs), std::vector<std::string>{});
  }
}

TEST_F(TextReplyTest, BodyIsCopiedWholeWhateverItsLength) {
  std::string exact(256, 'a');
  exact[127] = '\n';
  WriteTextReply(exact);
  console.Type("\r");
  ImportUnpackedTextReply();
  std::string expected = std::string(127, 'a') + "\r\n" + std::string(128, 'a') + "\r\n";
  std::string kept = KeptHandOffs().back();
  EXPECT_EQ(kept.substr(kept.find("\r\n\r\n") + 4), expected);

  WriteTextReply("");
  console.Type("\r");
  ImportUnpackedTextReply();
  kept = KeptHandOffs().back();
  EXPECT_EQ(kept.substr(kept.find("\r\n\r\n") + 4), "\r\n");
}

TEST_F(TextReplyTest, MailWithoutASafeRecipientIsSkipped) {
  for (const char* reply : {"", "Dear Joe,\r\n", "To: joe;rm -rf ~\r\n", "To: `id`\r\n"}) {
    SCOPED_TRACE(reply);
    console.screen.clear();
    WriteTextReply(reply);
    console.Type("Y");
    ImportUnpackedTextReply();
    EXPECT_NE(console.screen.find("Message skipped for some reason.\n"), std::string::npos);
    EXPECT_EQ(ListDir(msgs), std::vector<std::string>{});
  }
  EXPECT_FALSE(PathExists(refused));
  EXPECT_EQ(InterpreterRecord(), "");
  // The log entry is the skip text with its own line end: a line, then an empty one.
  EXPECT_NE(Log().find("+ Message skipped for some reason.\r\n\r\n"), std::string::npos);
}

TEST_F(TextReplyTest, MissingTextReplyEndsTheRun) {
  console.Type("n");
  std::optional<int> code = RunCatchingExit([] { ImportUnpackedTextReply(); });
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(Log().find("! ! Can't read " + dir.path() + "/tmp\\TMsgs/TESTBBS.TXT\r\n"), std::string::npos);
}

}  // namespace
