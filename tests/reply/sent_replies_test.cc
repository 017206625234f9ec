#include "reply/sent_replies.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/door_session.h"
#include "platform/dos_file.h"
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

// Each mark changes the record where it stands: the line of the reply being
// handed over is added after the replies sent and becomes one of them, or goes.
TEST_F(SentRepliesTest, AMarkChangesTheRecordInPlace) {
  ReplyDigest first = Digest("news", "local", "first", ""), second = Digest("news", "local", "second", "");
  NoteHandedOver(first);
  const std::string ring = DigestText(first) + "\r\n";
  ASSERT_EQ(ReadFile(record()).value_or(""), ring);
  ASSERT_TRUE(MarkReply(second, ReplyMark::kBeingHandedOver));
  EXPECT_EQ(ReadFile(record()).value_or(""), ring + DigestText(second) + " sending\r\n");
  ASSERT_TRUE(MarkReply(second, ReplyMark::kNone));
  EXPECT_EQ(ReadFile(record()).value_or(""), ring);
  ASSERT_TRUE(MarkReply(second, ReplyMark::kBeingHandedOver));
  ASSERT_TRUE(MarkReply(second, ReplyMark::kSent));
  EXPECT_EQ(ReadFile(record()).value_or(""), ring + DigestText(second) + "\r\n");
  LoadSentReplies();
  EXPECT_TRUE(HandedOverBefore(first));
  EXPECT_TRUE(HandedOverBefore(second));
  // Read afresh, the record goes on where it ended.
  ReplyDigest third = Digest("news", "local", "third", "");
  NoteHandedOver(third);
  EXPECT_EQ(ReadFile(record()).value_or(""), ring + DigestText(second) + "\r\n" + DigestText(third) + "\r\n");
}

// An import holds the record open from one mark to the next: every mark
// reaches the file as it does without the hold, through the record being
// read afresh, rewritten whole and past its full ring, and the hold's end
// leaves nothing open.
TEST_F(SentRepliesTest, HeldOpenTheRecordChangesAsItDoesOpenedForEachMark) {
  auto marks = [&](bool held) {
    std::remove(record().c_str());
    LoadSentReplies();
    std::vector<std::string> seen;
    const int open_before = DosOpenCount();
    std::optional<SentRepliesHold> hold;
    if (held) hold.emplace();
    for (int i = 0; i < 1200; ++i) {
      ReplyDigest d = Digest("news", "local", std::to_string(i), "");
      EXPECT_TRUE(MarkReply(d, ReplyMark::kBeingHandedOver));
      seen.push_back(ReadFile(record()).value_or(""));
      if (i % 7 == 0) LoadSentReplies();
      EXPECT_TRUE(MarkReply(d, i % 50 == 3 ? ReplyMark::kNone : ReplyMark::kSent));
      seen.push_back(ReadFile(record()).value_or(""));
    }
    hold.reset();
    EXPECT_EQ(DosOpenCount(), open_before);
    return seen;
  };
  const std::vector<std::string> opened = marks(false), held = marks(true);
  ASSERT_EQ(held.size(), opened.size());
  for (std::size_t i = 0; i < held.size(); ++i) ASSERT_EQ(held[i], opened[i]) << "after mark " << i;
  EXPECT_EQ(ListDir(dir / "waffle/user/JOE"), (std::vector<std::string>{"JOIN", "TESSARY.RPL"}));
}

struct TornCase {
  const char* name;
  std::string last;  // what a kill left of the last line
  ReplyMark read_as;
};

class TornLastLineTest : public SentRepliesTest, public ::testing::WithParamInterface<TornCase> {};

// A last line cut off before its line end never reads as sent; the record is
// whole again after the next mark.
TEST_P(TornLastLineTest, ReadsAsBeingHandedOverOrAbsentNeverAsSent) {
  ReplyDigest kept = Digest("mail", "bob", "Lunch", "noon"), torn = Digest("mail", "bob", "Lunch", "one");
  NoteHandedOver(kept);
  const std::string good = ReadFile(record()).value_or("");
  const std::string digest = DigestText(torn);
  std::string last = GetParam().last;
  if (last.starts_with("D")) last = digest + last.substr(1);
  WriteFile(record(), good + last);
  LoadSentReplies();
  EXPECT_TRUE(HandedOverBefore(kept));
  EXPECT_EQ(RecordedMark(torn), GetParam().read_as);
  NoteHandedOver(Digest("mail", "bob", "Lunch", "two"));
  LoadSentReplies();
  EXPECT_EQ(RecordedMark(torn), GetParam().read_as);
  const std::string now = ReadFile(record()).value_or("");
  EXPECT_EQ(now.substr(0, good.size()), good);
  EXPECT_EQ(now.back(), '\n');
}

const TornCase kTornCases[] = {
    {"a part of a digest", "0123456789ab", ReplyMark::kNone},
    {"the digest alone", "D", ReplyMark::kBeingHandedOver},
    {"the digest and its CR", "D\r", ReplyMark::kBeingHandedOver},
    {"a part of the mark", "D sen", ReplyMark::kBeingHandedOver},
    {"the mark without its line end", "D sending", ReplyMark::kBeingHandedOver},
    {"the mark and its CR", "D sending\r", ReplyMark::kBeingHandedOver},
};

INSTANTIATE_TEST_SUITE_P(SentReplies, TornLastLineTest, ::testing::ValuesIn(kTornCases), ByCaseName());

// A full record takes each new reply over its oldest, also when it is read
// afresh in between; it never grows past its bound.
TEST_F(SentRepliesTest, AFullRecordReadAgainGoesOnOverItsOldest) {
  for (int i = 0; i < 1500; ++i) {
    ReplyDigest d = Digest("news", "local", std::to_string(i), "");
    ASSERT_TRUE(MarkReply(d, ReplyMark::kBeingHandedOver));
    if (i % 7 == 0) LoadSentReplies();  // a run cut off before the program returned, now and then
    ASSERT_TRUE(MarkReply(d, ReplyMark::kSent));
    if (i % 300 == 0) LoadSentReplies();
  }
  LoadSentReplies();
  EXPECT_FALSE(HandedOverBefore(Digest("news", "local", "499", "")));
  EXPECT_TRUE(HandedOverBefore(Digest("news", "local", "500", "")));
  EXPECT_TRUE(HandedOverBefore(Digest("news", "local", "1499", "")));
  // The ring, and at most a hundred lines of replies being handed over after it.
  EXPECT_LE(ReadFile(record()).value_or("").size(), 1000u * 18 + 100u * 26);
  NoteHandedOver(Digest("news", "local", "1500", ""));
  LoadSentReplies();
  EXPECT_FALSE(HandedOverBefore(Digest("news", "local", "500", "")));
  EXPECT_TRUE(HandedOverBefore(Digest("news", "local", "501", "")));
  EXPECT_TRUE(HandedOverBefore(Digest("news", "local", "1500", "")));
  EXPECT_EQ(ListDir(dir / "waffle/user/JOE"), (std::vector<std::string>{"JOIN", "TESSARY.RPL"}));
}

// Once the record is full, a reply sent takes the oldest line and its line of
// being handed over stays after the ring: whichever of the two the disk has,
// the reply is never gone from the record.
TEST_F(SentRepliesTest, AFullRecordNeverLosesAReplyItWasHandingOver) {
  for (int i = 0; i < 1000; ++i) NoteHandedOver(Digest("news", "local", std::to_string(i), ""));
  ReplyDigest late = Digest("news", "local", "late", "");
  ASSERT_TRUE(MarkReply(late, ReplyMark::kBeingHandedOver));
  const std::string handing = ReadFile(record()).value_or("");
  EXPECT_EQ(handing.substr(1000 * 18), DigestText(late) + " sending\r\n");
  ASSERT_TRUE(MarkReply(late, ReplyMark::kSent));
  const std::string sent = ReadFile(record()).value_or("");
  LoadSentReplies();
  EXPECT_TRUE(HandedOverBefore(late));
  EXPECT_FALSE(HandedOverBefore(Digest("news", "local", "0", "")));
  EXPECT_TRUE(HandedOverBefore(Digest("news", "local", "1", "")));
  WriteFile(record(), handing);  // the ring's new line never reached the disk
  LoadSentReplies();
  EXPECT_EQ(RecordedMark(late), ReplyMark::kBeingHandedOver);
  EXPECT_TRUE(HandedOverBefore(Digest("news", "local", "0", "")));
  WriteFile(record(), sent.substr(0, 1000 * 18));  // nor after it, with the line after the ring gone
  LoadSentReplies();
  EXPECT_TRUE(HandedOverBefore(late));
}

// An older door's record, with its lines of replies being handed over among
// the rest, reads as it did and is rewritten whole at the first mark.
TEST_F(SentRepliesTest, AnOlderRecordReadsAndIsRewrittenWhole) {
  ReplyDigest a = Digest("news", "local", "a", ""), b = Digest("news", "local", "b", ""),
              c = Digest("news", "local", "c", "");
  WriteFile(record(), DigestText(a) + "\r\n" + DigestText(b) + " sending\r\n" + DigestText(c) + "\r\n");
  LoadSentReplies();
  EXPECT_EQ(RecordedMark(a), ReplyMark::kSent);
  EXPECT_EQ(RecordedMark(b), ReplyMark::kBeingHandedOver);
  EXPECT_EQ(RecordedMark(c), ReplyMark::kSent);
  ReplyDigest d = Digest("news", "local", "d", "");
  NoteHandedOver(d);
  EXPECT_EQ(ReadFile(record()).value_or(""), DigestText(a) + "\r\n" + DigestText(c) + "\r\n" + DigestText(d) +
                                                 "\r\n" + DigestText(b) + " sending\r\n");
  LoadSentReplies();
  EXPECT_EQ(RecordedMark(b), ReplyMark::kBeingHandedOver);
  ASSERT_TRUE(MarkReply(b, ReplyMark::kSent));
  EXPECT_EQ(ReadFile(record()).value_or("").size(), 4u * 18);
  EXPECT_EQ(ListDir(dir / "waffle/user/JOE"), (std::vector<std::string>{"JOIN", "TESSARY.RPL"}));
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
