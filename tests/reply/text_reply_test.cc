/*
 * Checks the import of a single text reply, TESTBBS.TXT, from the prompt that chooses news or mail
 * to the finished hand-off file. Each test writes the reply, queues the caller's keys and only
 * then calls ImportUnpackedTextReply, which reads them at its prompt. The fixture's interpreter
 * refuses what it is given, so the hand-off file is kept and its header and body can be compared
 * through KeptHandOffs.
 */
#include "reply/text_reply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/door_exit.h"
#include "base/door_session.h"
#include "reply/reply_fixture.h"

namespace {

class TextReplyTest : public ReplyTest {};

// One answer at the prompt: keys is what the caller types and echo what the screen shows for it.
// Keys such as x and h count as the default, N.
struct GoldenCase {
  const char* name;
  const char* keys;
  std::string reply;
  std::string golden;
  std::string echo;
};

class TextReplyGoldenTest : public TextReplyTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(TextReplyGoldenTest, NewsAndMailRepliesMatchTheGoldenHandOffFiles) {
  const GoldenCase& c = GetParam();
  WriteTextReply(c.reply);
  console.Type(c.keys);
  ImportUnpackedTextReply();
  EXPECT_EQ(KeptHandOffs().back(), Golden(c.golden));
  EXPECT_NE(console.screen.find("[y,N] -> " + c.echo + "Importing reply...                                   \n"),
            std::string::npos);
  // The reply is taken out of the work directory even though the program refused it.
  EXPECT_EQ(ListDir(msgs), std::vector<std::string>{});
}

const GoldenCase kGoldenCases[] = {
    {"news after another key and Enter", "x\r", "Hi all.\r\nSecond line \xC4\xC4 ok.\r\n", "text_news.rnw", "N\n"},
    {"news after h", "h", "Hi all.\r\nSecond line \xC4\xC4 ok.\r\n", "text_news.rnw", "N\n"},
    {"news after n", "n", "Hi all.\r\nSecond line \xC4\xC4 ok.\r\n", "text_news.rnw", "N\n"},
    {"mail after y", "y", "To: joe\r\nHello Joe.\r\n", "text_mail.rnw", "Y\n"},
};

INSTANTIATE_TEST_SUITE_P(TextReply, TextReplyGoldenTest, ::testing::ValuesIn(kGoldenCases), ByCaseName());

TEST_F(TextReplyTest, BodyIsCopiedWholeWhateverItsLength) {
  // The LF at index 127 leaves 127 letters before it and 128 after. It becomes CR LF and one more
  // CR LF closes the body, so 256 bytes grow to 259.
  std::string exact(256, 'a');
  exact[127] = '\n';
  WriteTextReply(exact);
  console.Type("\r");
  ImportUnpackedTextReply();
  std::string expected = std::string(127, 'a') + "\r\n" + std::string(128, 'a') + "\r\n";
  std::string kept = KeptHandOffs().back();
  // The first empty line ends the header; skipping its four bytes leaves the body.
  EXPECT_EQ(kept.substr(kept.find("\r\n\r\n") + 4), expected);

  // An empty reply still gets the closing line end. This is the second hand-off of the test, so
  // back() picks the newer file.
  WriteTextReply("");
  console.Type("\r");
  ImportUnpackedTextReply();
  kept = KeptHandOffs().back();
  EXPECT_EQ(kept.substr(kept.find("\r\n\r\n") + 4), "\r\n");
}

struct RecipientCase {
  const char* name;
  const char* reply;
  std::string told;
};

class TextReplyRecipientTest : public TextReplyTest, public ::testing::WithParamInterface<RecipientCase> {};

TEST_P(TextReplyRecipientTest, MailWithoutAnAllowedRecipientIsKeptAndExplained) {
  const RecipientCase& c = GetParam();
  WriteTextReply(c.reply);
  console.Type("Y");
  ImportUnpackedTextReply();
  EXPECT_NE(console.screen.find(c.told + "It has been kept for the sysop.\n"), std::string::npos) << console.screen;
  std::string kept = KeptHandOffs().back();
  // The body is the whole reply as written, with the To line still in it, so the sysop sees what
  // the caller sent.
  EXPECT_EQ(kept.substr(kept.find("\r\n\r\n") + 4), std::string(c.reply) + "\r\n");
  EXPECT_EQ(ListDir(msgs), std::vector<std::string>{});
  EXPECT_EQ(KeptHandOffs().size(), 1u);
  // The address is refused before any command is started, so the interpreter has recorded nothing.
  EXPECT_EQ(InterpreterRecord(), "");
}

const char kNoTo[] = "This Email reply has no \"To:\" line naming its recipient.\n";

// When the line has a name and angle brackets, only the part inside them is checked and shown:
// "Joe <`id`>" is reported as "`id`".
const RecipientCase kRecipientCases[] = {
    {"empty reply", "", kNoTo},
    {"no To line", "Dear Joe,\r\n", kNoTo},
    {"shell command after the address", "To: joe;rm -rf ~\r\n", "Recipient address not allowed: \"joe;rm -rf ~\"\n"},
    {"command substitution as the address", "To: Joe <`id`>\r\n", "Recipient address not allowed: \"`id`\"\n"},
};

INSTANTIATE_TEST_SUITE_P(TextReply, TextReplyRecipientTest, ::testing::ValuesIn(kRecipientCases), ByCaseName());

struct LineEndCase {
  const char* name;
  std::string reply;
  std::string body;
};

class TextReplyLineEndTest : public TextReplyTest, public ::testing::WithParamInterface<LineEndCase> {};

TEST_P(TextReplyLineEndTest, DosAndUnixLineEndsBothGiveOneLineEnd) {
  WriteTextReply(GetParam().reply);
  console.Type("n");
  ImportUnpackedTextReply();
  std::string kept = KeptHandOffs().back();
  EXPECT_EQ(kept.substr(kept.find("\r\n\r\n") + 4), GetParam().body + "\r\n");
}

// In the third case the CR is byte 128 and its LF opens the next piece. Taking that LF for a bare
// one would write CR CR LF.
const LineEndCase kLineEndCases[] = {
    {"DOS", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
    {"Unix", "one\ntwo\n", "one\r\ntwo\r\n"},
    // The CR ends the first piece.
    {"CR LF across pieces", std::string(127, 'a') + "\r\nb\r\n", std::string(127, 'a') + "\r\nb\r\n"},
    {"a CR alone stays", "one\rtwo\r", "one\rtwo\r"},
};

INSTANTIATE_TEST_SUITE_P(TextReply, TextReplyLineEndTest, ::testing::ValuesIn(kLineEndCases), ByCaseName());

TEST_F(TextReplyTest, MissingTextReplyEndsTheRun) {
  console.Type("n");
  // The import leaves the door when the file can't be read; catching the exit lets the test go on
  // to the log.
  std::optional<int> code = RunCatchingExit([] { ImportUnpackedTextReply(); });
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(Log().find("! ! Can't read " + dir.path() + "/tmp\\TMsgs/TESTBBS.TXT\r\n"), std::string::npos);
}

}  // namespace
