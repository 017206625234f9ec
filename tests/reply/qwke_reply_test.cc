// Replies whose text begins with QWKE lines: the full recipient and subject
// are taken from them and the lines are not handed over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/door_session.h"
#include "records/qwk_header.h"
#include "reply/qwk_reply.h"
#include "reply/reply_fixture.h"

namespace {

// At 60 characters it is longer than the 25-byte subject field, which can hold only "Re: Guidance
// computer res". The full text can therefore come only from the QWKE line.
const std::string kLongSubject = "Re: Guidance computer restart alarms in the final descent...";
// 40 characters, again more than the header's 25-byte recipient field can hold.
const std::string kLongAddress = "margaret.hamilton-ward@lunar.example.org";

// Switches long headers on for the caller, builds replies that repeat the long values in the
// header block and in QWKE lines, and checks which of the two the hand-off file uses.
class QwkeReplyTest : public ReplyTest {
 protected:
  void SetUp() override {
    ReplyTest::SetUp();
    Session.LongHeaders = 1;
  }
  std::string NewsReply() {
    // The doubled E3h is the empty line that ends the QWKE lines. The literal is split before
    // "From" because "F" is a hex digit and would be drawn into the escape.
    std::string text = "Subject: " + kLongSubject + "\xE3" "From: Somebody Else <forged@example.net>\xE3\xE3" +
                       "The executive shed the jobs.\xE3";
    return Reply(ReplyHeaderFields(' ', "3", "ALL", kLongSubject, ""), text);
  }
  std::string MailReply(const std::string& to) {
    // The text has a "To:" line as well as a subject, and the same address is also given to the
    // header, where there is no room for all of it.
    std::string text = "To: " + to + "\xE3" "Subject: " + kLongSubject + "\xE3\xE3" "Thanks for the details.\xE3";
    return Reply(ReplyHeaderFields('*', "0", to, kLongSubject, ""), text);
  }
  /// The hand-off's body: what follows its first empty line, padding dropped.
  static std::string Body(const std::string& hand_off) {
    // Text arrives in whole blocks, so blanks follow its last line; they are removed so that tests
    // can compare the bare sentence.
    std::string body = hand_off.substr(hand_off.find("\r\n\r\n") + 4);
    while (!body.empty() && (body.back() == ' ' || body.back() == '\r' || body.back() == '\n')) body.pop_back();
    return body;
  }
};

// Of the QWKE lines only the subject is used here. The sender is made from the caller's own id and
// name, and the "From:" line in the text appears neither in the header nor in the body, so a
// caller cannot post under another name.
TEST_F(QwkeReplyTest, NewsReplyGetsTheFullSubjectAndTheCallersFrom) {
  WriteReplyMessages(FirstBlock("TESTBBS") + NewsReply());
  ImportReplyMessages();
  std::vector<std::string> kept = KeptHandOffs();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0].find("\r\nSubject: " + kLongSubject + "\r\n"), std::string::npos) << kept[0];
  EXPECT_NE(kept[0].find("\r\nFrom: JOE (Joe Smith)\r\n"), std::string::npos) << kept[0];
  EXPECT_EQ(kept[0].find("forged@example.net"), std::string::npos) << kept[0];
  EXPECT_EQ(Body(kept[0]), "The executive shed the jobs.");
}

TEST_F(QwkeReplyTest, MailReplyGoesToTheFullAddress) {
  WriteReplyMessages(FirstBlock("TESTBBS") + MailReply(kLongAddress));
  ImportReplyMessages();
  std::vector<std::string> kept = KeptHandOffs();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0].find("\r\nTo: " + kLongAddress + "\r\n"), std::string::npos) << kept[0];
  EXPECT_NE(kept[0].find("\r\nSubject: " + kLongSubject + "\r\n"), std::string::npos) << kept[0];
  EXPECT_EQ(Body(kept[0]), "Thanks for the details.");
  // The file shows only what was written; the interpreter's record shows that the mail program was
  // really given the full address and not the 25 characters from the header.
  EXPECT_NE(InterpreterRecord().find("RMail.Exe " + kLongAddress), std::string::npos) << InterpreterRecord();
}

// A QWKE recipient passes the same address rule as a "To:" line: refused, it
// is kept for the sysop and never reaches the mail program.
TEST_F(QwkeReplyTest, AnUnsafeRecipientLineIsKeptAndNotSent) {
  // The leading hyphen would make the first word an option of the mail program, so the recipient
  // is refused although its other characters are harmless.
  WriteReplyMessages(FirstBlock("TESTBBS") + MailReply("-oQ/tmp/x joe"));
  ImportReplyMessages();
  EXPECT_EQ(KeptHandOffs().size(), 1u);
  EXPECT_EQ(InterpreterRecord().find("RMail"), std::string::npos);
  EXPECT_NE(console.screen.find("Recipient address not allowed: \"-oQ/tmp/x joe\""), std::string::npos)
      << console.screen;
}

// The same packet with the setting off: the subject is cut to what the header field holds, and the
// QWKE lines are handed over at the top of the body, including the "From:" line, which is mere
// text there.
TEST_F(QwkeReplyTest, WithoutLongHeadersTheLinesAreText) {
  Session.LongHeaders = 0;
  WriteReplyMessages(FirstBlock("TESTBBS") + NewsReply());
  ImportReplyMessages();
  std::vector<std::string> kept = KeptHandOffs();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0].find("\r\nSubject: " + kLongSubject.substr(0, qwk_header::kSubject.length) + "\r\n"), std::string::npos) << kept[0];
  EXPECT_TRUE(Body(kept[0]).starts_with("Subject: " + kLongSubject + "\r\nFrom: Somebody Else"));
}

}  // namespace
