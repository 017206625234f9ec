#include "reply/text_reply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "reply/reply_fixture.h"
#include "base/door_exit.h"
#include "base/door_session.h"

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

TEST_F(TextReplyTest, MailWithoutAnAllowedRecipientIsKeptAndExplained) {
  const std::string no_to = "This Email reply has no \"To:\" line naming its recipient.\n";
  struct Case {
    const char* reply;
    std::string told;
  } cases[] = {
      {"", no_to},
      {"Dear Joe,\r\n", no_to},
      {"To: joe;rm -rf ~\r\n", "Recipient address not allowed: \"joe;rm -rf ~\"\n"},
      {"To: Joe <`id`>\r\n", "Recipient address not allowed: \"`id`\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    console.screen.clear();
    WriteTextReply(c.reply);
    console.Type("Y");
    ImportUnpackedTextReply();
    EXPECT_NE(console.screen.find(c.told + "It has been kept for the sysop.\n"), std::string::npos) << console.screen;
    std::string kept = KeptHandOffs().back();
    EXPECT_EQ(kept.substr(kept.find("\r\n\r\n") + 4), std::string(c.reply) + "\r\n");
    EXPECT_EQ(ListDir(msgs), std::vector<std::string>{});
  }
  EXPECT_EQ(KeptHandOffs().size(), 4u);
  EXPECT_EQ(InterpreterRecord(), "");
}

TEST_F(TextReplyTest, DosAndUnixLineEndsBothGiveOneLineEnd) {
  std::string cut_crlf = std::string(127, 'a') + "\r\nb\r\n";  // the CR ends the first piece
  struct Case {
    const char* name;
    std::string reply;
    std::string body;
  } cases[] = {
      {"DOS", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
      {"Unix", "one\ntwo\n", "one\r\ntwo\r\n"},
      {"CR LF across pieces", cut_crlf, std::string(127, 'a') + "\r\nb\r\n"},
      {"a CR alone stays", "one\rtwo\r", "one\rtwo\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTextReply(c.reply);
    console.Type("n");
    ImportUnpackedTextReply();
    std::string kept = KeptHandOffs().back();
    EXPECT_EQ(kept.substr(kept.find("\r\n\r\n") + 4), c.body + "\r\n");
  }
}

TEST_F(TextReplyTest, MissingTextReplyEndsTheRun) {
  console.Type("n");
  std::optional<int> code = RunCatchingExit([] { ImportUnpackedTextReply(); });
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(Log().find("! ! Can't read " + dir.path() + "/tmp\\TMsgs/TESTBBS.TXT\r\n"), std::string::npos);
}

}  // namespace
