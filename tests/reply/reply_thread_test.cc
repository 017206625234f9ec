/*
 * Checks which References and In-Reply-To lines a reply's hand-off file gets. The fixture lays
 * down parent messages, the tests write replies that point to them by number or through a
 * HEADERS.DAT beside the messages file, and after ImportReplyMessages the headers are read back
 * from the kept hand-off files. Parents and HEADERS.DAT must be in place before the import runs.
 */
#include "reply/reply_thread.h"

#include <gtest/gtest.h>

#include "base/door_session.h"
#include "records/qwk_header.h"
#include "reply/qwk_reply.h"
#include "reply/reply_fixture.h"

namespace {

class ReplyThreadTest : public ReplyTest {
 protected:
  void SetUp() override {
    ReplyTest::SetUp();
    // The References line is folded, so a thread that includes mid@x shows that continuation lines
    // are read.
    WriteFile(dir / "news/42", "Path: a!b\nMessage-ID: <parent@x>\nReferences: <root@x>\n <mid@x>\n\nOriginal\n");
    // Email 7, as the packet gave it: the caller's mail file joe.7.
    WriteFile(dir / "news/" + std::string(Session.UserId.view()) + ".7",
              "From: bob@example.com\nMessage-ID: <mail7@x>\n\nHi\n");
  }
  // The header is taken by value, so setting the number leaves the caller's copy alone.
  static std::string Answering(QwkHeader header, const std::string& number, const std::string& text) {
    header.reference_number = number;
    return Reply(header, text);
  }
  static QwkHeader News(const std::string& subject = "Re: original") {
    return ReplyHeaderFields(' ', "3", "ALL", subject, "1");
  }
};

TEST_F(ReplyThreadTest, AReplysReferenceFieldGivesItsHandOffTheThread) {
  WriteReplyMessages(FirstBlock("TESTBBS") + Answering(News(), "42", "Agreed.\xE3") +
                     Answering(ReplyHeaderFields('+', "0", "BOB", "Re: hi", "1"), "7",
                               "To: bob@example.com\xE3Thanks.\xE3") +
                     // A number no message of the area has, and none at all.
                     Answering(News("Re: gone"), "99", "x\xE3") + Answering(News("New"), "", "y\xE3"));
  ImportReplyMessages();
  std::vector<std::string> kept = KeptHandOffs();
  ASSERT_EQ(kept.size(), 4u);
  // The parent's own references come first and its Message-ID last. The mail parent below has no
  // references, so its ID stands alone, and mail gets In-Reply-To as well.
  EXPECT_NE(kept[0].find("\r\nReferences: <root@x> <mid@x> <parent@x>\r\nX-Maildoor: "),
            std::string::npos)
      << kept[0];
  EXPECT_NE(kept[1].find("\r\nReferences: <mail7@x>\r\nIn-Reply-To: <mail7@x>\r\nX-Maildoor: "),
            std::string::npos)
      << kept[1];
  // A number that leads to no message costs the reply its thread lines, not its hand-off.
  for (int i : {2, 3}) {
    EXPECT_EQ(kept[i].find("References:"), std::string::npos) << kept[i];
    EXPECT_EQ(kept[i].find("In-Reply-To:"), std::string::npos) << kept[i];
  }
}

TEST_F(ReplyThreadTest, TheReadersOwnHeadersDatComesFirst) {
  // The section names are hexadecimal: the first block takes 128 bytes and each reply 256, so the
  // headers stand at 128, 384 and 640, which are 80, 180 and 280.
  WriteReplyMessages(FirstBlock("TESTBBS") + Answering(News(), "42", "One.\xE3") +
                     Answering(News(), "42", "Two.\xE3") + Answering(News(), "", "Three.\xE3"));
  // Sections name each reply by its header's offset in the messages file
  // (each reply here is two blocks).
  WriteFile(msgs + "/HEADERS.DAT",
            "[80]\r\nIn-Reply-To: <other@x>\r\nUtf8 = false\r\n\r\n"
            "[180]\r\nIn-Reply-To: <parent@x>\r\n\r\n"
            "[280]\r\nIn-Reply-To: <far@y>\r\nReferences: <start@y> <far@y>\r\n");
  ImportReplyMessages();
  std::vector<std::string> kept = KeptHandOffs();
  ASSERT_EQ(kept.size(), 3u);
  // The reader's ID wins over reference number 42, whose thread does not appear.
  EXPECT_NE(kept[0].find("\r\nReferences: <other@x>\r\n"), std::string::npos) << kept[0];
  // The ID the reader names is the packed parent's: its References go first.
  EXPECT_NE(kept[1].find("\r\nReferences: <root@x> <mid@x> <parent@x>\r\n"), std::string::npos) << kept[1];
  // References given by the reader are used as they are, and far@y is not added again for
  // In-Reply-To.
  EXPECT_NE(kept[2].find("\r\nReferences: <start@y> <far@y>\r\n"), std::string::npos) << kept[2];
}

TEST_F(ReplyThreadTest, TheUnixFormFoldsALongReferencesLine) {
  Session.HandOffUnix = 1;
  std::string refs;
  // Puts each ID on a folded line of its own, and the last fold leaves a continuation line with
  // nothing but a blank.
  for (int i = 0; i < 5; ++i) refs += "<article" + std::to_string(i) + "@news.example.org>\n ";
  WriteFile(dir / "news/43", "Message-ID: <p43@news.example.org>\nReferences: " + refs + "\n\nText\n");
  WriteReplyMessages(FirstBlock("TESTBBS") + Answering(News(), "43", "Yes.\xE3"));
  ImportReplyMessages();
  std::vector<std::string> kept = KeptHandOffs();
  ASSERT_EQ(kept.size(), 1u);
  // The lines are folded anew, two IDs to each: the first has 67 characters and a third ID would
  // bring it to 95.
  EXPECT_NE(kept[0].find("References: <article0@news.example.org> <article1@news.example.org>\n"
                         " <article2@news.example.org> <article3@news.example.org>\n"
                         " <article4@news.example.org> <p43@news.example.org>\n"),
            std::string::npos)
      << kept[0];
}

}  // namespace
