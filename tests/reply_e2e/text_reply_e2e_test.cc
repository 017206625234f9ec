// A plain text reply handed to the real interpreter stand-in and the recording
// news and mail programs.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/door_exit.h"
#include "base/door_session.h"
#include "reply/text_reply.h"
#include "reply_e2e/reply_e2e_fixture.h"
#include "transfer/reply_receive.h"

namespace {

class TextReplyE2eTest : public ReplyE2eTest {};

struct AnswerCase {
  const char* name;
  const char* keys;
  std::string reply;
  HandOff expected;  ///< its input named as a golden file
};

class EmailAnswerTest : public TextReplyE2eTest, public ::testing::WithParamInterface<AnswerCase> {};

// The typed key answers the email question: "n" hands the text to rnews, "Y" to rmail with the
// address from its "To:" line as the argument.
TEST_P(EmailAnswerTest, TheEmailAnswerChoosesNewsOrMail) {
  const AnswerCase& c = GetParam();
  // Written in lower case here and in upper case by the hostile recipient test, so the import has
  // to find the file under either spelling.
  WriteFile(comp + "/testbbs.txt", c.reply);
  Session.PacketMode = 1;
  console.Type(c.keys);
  EXPECT_EQ(RunCatchingExit([] { ImportTextReply(); }), std::nullopt);
  std::vector<HandOff> handed = HandOffs();
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed.back().program, c.expected.program);
  EXPECT_EQ(handed.back().args, c.expected.args);
  EXPECT_EQ(handed.back().input, Golden(c.expected.input));
  EXPECT_NE(console.screen.find("Message Imported\n"), std::string::npos);
  // A reply that was handed over leaves nothing behind in either work directory.
  EXPECT_EQ(ListDir(msgs), std::vector<std::string>{});
  EXPECT_EQ(ListDir(comp), std::vector<std::string>{});
}

const AnswerCase kAnswerCases[] = {
    {"news after n", "n", "Hi all.\r\nSecond line \xC4\xC4 ok.\r\n", {"rnews", {"-v"}, "text_news.rnw"}},
    {"mail after Y", "Y", "To: joe\r\nHello Joe.\r\n", {"rmail", {"joe"}, "text_mail.rnw"}},
};

INSTANTIATE_TEST_SUITE_P(TextReplyE2e, EmailAnswerTest, ::testing::ValuesIn(kAnswerCases), ByCaseName());

/// A recipient around the path of a file that running it would make.
struct HostileRecipientCase {
  const char* name;
  const char* before;
  const char* after;
};

class HostileRecipientTest : public TextReplyE2eTest, public ::testing::WithParamInterface<HostileRecipientCase> {};

TEST_P(HostileRecipientTest, AHostileRecipientInATextReplyRunsNothing) {
  // The marker is a file that exists only if a shell ran part of the recipient. For the first case
  // the recipient is "joe;touch " followed by this path.
  std::string marker = dir / "ran";
  std::string to = GetParam().before + marker + GetParam().after;
  WriteFile(comp + "/TESTBBS.TXT", "To: " + to + "\r\nHello.\r\n");
  Session.PacketMode = 1;
  console.Type("y");
  EXPECT_EQ(RunCatchingExit([] { ImportTextReply(); }), std::nullopt);
  // The refusal has to quote the recipient whole, with its special characters unchanged.
  EXPECT_NE(console.screen.find("Recipient address not allowed: \"" + to + "\"\nIt has been kept for the sysop.\n"),
            std::string::npos);
  // Needed beside the marker check: "-f" plus a path would create no file even if rmail were
  // started with it, so the absence of a run is what proves that case.
  EXPECT_TRUE(HandOffs().empty());
  EXPECT_FALSE(PathExists(marker));
}

const HostileRecipientCase kHostileRecipientCases[] = {
    {"a second command", "joe;touch ", ""},
    {"a pipe", "joe|touch ", ""},
    {"command substitution", "`touch ", "`"},
    {"an option of the mail program", "-f", ""},
};

INSTANTIATE_TEST_SUITE_P(TextReplyE2e, HostileRecipientTest, ::testing::ValuesIn(kHostileRecipientCases),
                         ByCaseName());

}  // namespace
