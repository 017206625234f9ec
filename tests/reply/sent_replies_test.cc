/*
 * Checks the record of replies already handed over, which keeps a resent reply from going out
 * twice. Each test makes digests from target, recipient, subject and text, notes some of them,
 * then asks which are known or reads the record file itself. The record lies under
 * Session.UserDir, so SetUp sets that before anything is noted. After the file is changed from
 * outside, LoadSentReplies must run before the next question, as answers otherwise come from what
 * was loaded earlier.
 */
#include "reply/sent_replies.h"

#include <gtest/gtest.h>

#include <string>

#include "base/door_session.h"
#include "reply/reply_fixture.h"

namespace {

class SentRepliesTest : public ReplyTest {
 protected:
  void SetUp() override {
    ReplyTest::SetUp();
    Session.UserDir = dir / "waffle/user";
  }
  static ReplyDigest Digest(const std::string& target, const std::string& to, const std::string& subject,
                            const std::string& text) {
    ReplyDigest d;
    AddDigestField(d, target);
    AddDigestField(d, to);
    AddDigestField(d, subject);
    AddDigestText(d, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return d;
  }
  std::string record() const { return dir / "waffle/user/JOE/TESSARY.RPL"; }
};

TEST_F(SentRepliesTest, EveryPartOfAReplyTellsItApart) {
  ReplyDigest base = Digest("news", "comp.lang.c", "Hi", "text");
  NoteHandedOver(base);
  EXPECT_TRUE(HandedOverBefore(Digest("news", "comp.lang.c", "Hi", "text")));
  for (const ReplyDigest& other : {Digest("mail", "comp.lang.c", "Hi", "text"), Digest("news", "comp.lang.cc", "Hi", "text"),
                                   Digest("news", "comp.lang.c", "Hi!", "text"), Digest("news", "comp.lang.c", "Hi", "text.")}) {
    EXPECT_FALSE(HandedOverBefore(other));
  }
  // Fields cannot run into each other.
  EXPECT_FALSE(HandedOverBefore(Digest("news", "comp.lang.cH", "i", "text")));
}

TEST_F(SentRepliesTest, TheRecordKeepsTheNewestThousandAndIsReplacedWhole) {
  // Subjects 0 to 1004 make 1005 entries, five over the limit. The oldest five, 0 to 4, drop out
  // and 5 becomes the oldest one kept.
  for (int i = 0; i < 1005; ++i) NoteHandedOver(Digest("news", "local", std::to_string(i), ""));
  EXPECT_FALSE(HandedOverBefore(Digest("news", "local", "4", "")));
  EXPECT_TRUE(HandedOverBefore(Digest("news", "local", "5", "")));
  EXPECT_TRUE(HandedOverBefore(Digest("news", "local", "1004", "")));
  // Each entry takes 18 bytes in the file.
  EXPECT_EQ(ReadFile(record()).value_or("").size(), 1000u * 18);
  // Nothing is left beside it from the writes that replaced it.
  EXPECT_EQ(ListDir(dir / "waffle/user/JOE"), (std::vector<std::string>{"JOIN", "TESSARY.RPL"}));
}

TEST_F(SentRepliesTest, ARecordDamagedByHandKeepsItsGoodLines) {
  ReplyDigest kept = Digest("mail", "bob", "Lunch", "noon");
  NoteHandedOver(kept);
  std::string good = ReadFile(record()).value_or("");
  // The good line stands between text that is no digest, a 300-character line and one that is too
  // short.
  WriteFile(record(), "garbage\r\n" + std::string(300, 'x') + "\r\n" + good + "0123\r\n");
  LoadSentReplies();  // as the next import does
  EXPECT_TRUE(HandedOverBefore(kept));
  NoteHandedOver(Digest("mail", "bob", "Lunch", "one"));
  // Noting another reply writes the file anew: the good line moves to the front, the damaged ones
  // go, and two entries remain.
  EXPECT_EQ(ReadFile(record()).value_or("").substr(0, good.size()), good);
  EXPECT_EQ(ReadFile(record()).value_or("").size(), 2u * 18);
}

// Another run of the same caller (another node) wrote the record meanwhile.
TEST_F(SentRepliesTest, EachImportReadsTheRecordAfresh) {
  ReplyDigest mine = Digest("news", "local", "mine", ""), theirs = Digest("news", "local", "theirs", "");
  NoteHandedOver(mine);
  std::string before = ReadFile(record()).value_or("");
  NoteHandedOver(theirs);
  std::string after = ReadFile(record()).value_or("");
  // Putting back the shorter record and loading it must forget the second reply: loading replaces
  // what is in memory and does not add to it.
  WriteFile(record(), before);
  LoadSentReplies();
  EXPECT_FALSE(HandedOverBefore(theirs));
  WriteFile(record(), after);
  LoadSentReplies();
  EXPECT_TRUE(HandedOverBefore(theirs));
}

TEST_F(SentRepliesTest, WithoutAUserDirectoryNothingIsRecorded) {
  Session.UserDir = "";
  ReplyDigest d = Digest("news", "local", "x", "");
  NoteHandedOver(d);
  // Without a place to record it the note is dropped altogether, in memory as well.
  EXPECT_FALSE(HandedOverBefore(d));
  EXPECT_FALSE(PathExists(record()));
}

}  // namespace
