// A local caller's uploads carried through the whole upload step: the reply
// fetched from the holding directory, unpacked by the shipped tsunpack.bat and
// handed to the recording news and mail stand-ins, twice in one run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/door_session.h"
#include "reply/sent_replies.h"
#include "reply_e2e/reply_e2e_fixture.h"
#include "transfer/reply_receive.h"

namespace {

class UploadOnceTest : public ReplyE2eTest {
 protected:
  void SetUp() override {
    ReplyE2eTest::SetUp();
    Session.Port = 0;
    Session.LocalQWKDir = dir / "hold";
    Session.UserDir = dir / "waffle/user";
  }
  // The caller's reader leaves this packet in the holding directory and the
  // caller presses U.
  void UploadFromHold(const std::string& messages) {
    ZipArchive(dir / "hold/testbbs.rep", {{"TESTBBS.MSG", messages}}, dir / "stage");
    console.screen.clear();
    std::remove((dir / "tessary.log").c_str());
    UploadReplies();
  }
  std::vector<std::string> Subjects() const {
    std::vector<std::string> subjects;
    for (const HandOff& h : HandOffs()) {
      std::size_t at = h.input.find("Subject: ");
      subjects.push_back(at == std::string::npos ? "?" : h.input.substr(at + 9, h.input.find(' ', at + 9) - at - 9));
    }
    return subjects;
  }
};

TEST_F(UploadOnceTest, ABadAreaPacketThenTheCorrectedOneHandsEachReplyOverOnce) {
  std::string first = News("5", "First", "one\xE3"), second_bad = News("99", "Second", "two\xE3"),
              second = News("3", "Second", "two\xE3"), third = News("3", "Third", "three\xE3");
  UploadFromHold(FirstBlock("TESTBBS") + first + second_bad + third);
  ExpectOnScreenInOrder({"\rUpload successful.", "Subject: First", "Message Imported.\n",
                         "Couldn't match msg area! REP packet bad.",
                         "The rest of this packet (2 replies) has been kept for the sysop.\n",
                         "\nReplies: 1 reply handed over, 0 duplicates skipped, 2 kept for the sysop, 0 skipped.\n"});
  EXPECT_NE(Log().find("+ Replies: 1 reply handed over, 0 duplicates skipped, 2 kept for the sysop, 0 skipped\r\n"),
            std::string::npos) << Log();
  EXPECT_EQ(ListDir(msgs), std::vector<std::string>{});
  EXPECT_EQ(ListDir(comp), std::vector<std::string>{});

  // The caller's reader writes the corrected packet under the same name.
  UploadFromHold(FirstBlock("TESTBBS") + first + second + third);
  EXPECT_EQ(console.screen.find("Target exists"), std::string::npos);
  ExpectOnScreenInOrder({"\rUpload successful.", "Subject: First",
                         "This reply was handed over before; the copy is skipped.\n", "Subject: Second",
                         "Message Imported.\n", "Subject: Third", "Message Imported.\n",
                         "\nReplies: 2 replies handed over, 1 duplicate skipped, 0 kept for the sysop, 0 skipped.\n"});
  EXPECT_EQ(Subjects(), (std::vector<std::string>{"First", "Second", "Third"}));
  EXPECT_NE(Log().find("+ Duplicate reply skipped: it was handed over before\r\n"), std::string::npos) << Log();
}

// The caller's record of replies holds the last 1,000 handed over: a reply
// sent again is skipped while it is among them, and handed over once 1,000
// newer ones have pushed it out.
TEST_F(UploadOnceTest, AReplyIsSkippedAgainUntilAThousandNewerOnesHavePushedItOut) {
  const std::string packet = FirstBlock("TESTBBS") + News("3", "Hello", "Hi all.\xE3");
  UploadFromHold(packet);
  ASSERT_EQ(HandOffs().size(), 1u);
  // Replies of other uploads, handed over after it.
  auto hand_over_others = [](int from, int to) {
    LoadSentReplies();
    for (int i = from; i < to; ++i) {
      ReplyDigest other;
      AddDigestField(other, "another reply " + std::to_string(i));
      NoteHandedOver(other);
    }
  };
  hand_over_others(0, 999);
  UploadFromHold(packet);
  EXPECT_EQ(HandOffs().size(), 1u);
  EXPECT_NE(console.screen.find("This reply was handed over before; the copy is skipped.\n"), std::string::npos)
      << console.screen;
  hand_over_others(999, 1000);
  UploadFromHold(packet);
  EXPECT_EQ(HandOffs().size(), 2u);
  EXPECT_EQ(console.screen.find("handed over before"), std::string::npos) << console.screen;
}

TEST_F(UploadOnceTest, ThePacketSentAgainInTheSameRunIsNotPostedAgain) {
  std::string packet = FirstBlock("TESTBBS") + News("3", "Hello", "Hi all.\xE3") +
                       Mail('+', "To: Bob Smith <bob@example.com>\xE3See you.\xE3");
  UploadFromHold(packet);
  ASSERT_EQ(HandOffs().size(), 2u);
  EXPECT_EQ(HandOffs()[1].args, std::vector<std::string>{"bob@example.com"});
  EXPECT_NE(HandOffs()[1].input.find("\r\nTo: bob@example.com\r\n"), std::string::npos);
  // The imported packet is out of U's way, renamed.
  EXPECT_EQ(ListDir(dir / "hold"), std::vector<std::string>{"TESTBBS.RE~"});

  UploadFromHold(packet);
  EXPECT_EQ(HandOffs().size(), 2u);
  ExpectOnScreenInOrder({"This reply was handed over before; the copy is skipped.\n",
                         "This reply was handed over before; the copy is skipped.\n",
                         "Replies: 0 replies handed over, 2 duplicates skipped, 0 kept for the sysop, 0 skipped.\n"});
  // A reply that differs in one letter of its text is another reply.
  UploadFromHold(FirstBlock("TESTBBS") + News("3", "Hello", "Hi all!\xE3"));
  EXPECT_EQ(HandOffs().size(), 3u);
}

TEST_F(UploadOnceTest, TheOutcomeStaysOnScreenForThreeSecondsWithoutAKey) {
  clock.Set(100000, 0);
  UploadFromHold(FirstBlock("TESTBBS") + News("3", "Hello", "Hi all.\xE3"));
  EXPECT_GE(clock.Now() - 100000, 3000);
  EXPECT_LT(clock.Now() - 100000, 4000);
  EXPECT_TRUE(console.screen.ends_with(
      "\nReplies: 1 reply handed over, 0 duplicates skipped, 0 kept for the sysop, 0 skipped.\n"))
      << console.screen;
  // A failed upload is left on screen as long.
  clock.Set(100000, 0);
  console.screen.clear();
  UploadReplies();
  EXPECT_NE(console.screen.find("Couldn't find reply file!\n"), std::string::npos);
  EXPECT_GE(clock.Now() - 100000, 3000);
}

}  // namespace
