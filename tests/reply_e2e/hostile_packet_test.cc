// Reply packets written to harm the board: every one goes through the real
// unpacker and the import, and none may run anything, write outside the work
// directories or end the door.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "reply_e2e/reply_e2e_fixture.h"

namespace {

/// Where a hostile packet would reach: the file a command would make, and the
/// name that "../" members would land under outside the work directories.
struct Targets {
  // The hostile commands would create this file, so finding it means that one of them ran.
  std::string ran;
  // Made from the name of the board's directory, since the highest escape lands in the parent
  // directory, which other tests may share.
  std::string escape_name;
  // The board's directory, for members with absolute names.
  std::string dir;
};

// One hand-off the packet must produce; the list is compared by position, so its order is that of
// the replies in the packet.
struct Expected {
  std::string program;
  std::string golden;  // the hand-off file it gets
};

// One packet and all it may cause. The members and screen texts are functions because they contain
// paths that are known only once the test has its directory.
struct HostileCase {
  const char* name;
  bool forged;  // written past zip, which refuses such names
  std::function<std::vector<ArchiveMember>(const Targets&)> members;
  std::vector<Expected> handed;
  // Texts that must appear on the screen in this order.
  std::function<std::vector<std::string>(const Targets&)> screen;
  std::size_t refused;  ///< replies kept for the sysop
};

// The message builders are made public here because the case table, which stands outside the
// class, calls them.
class HostilePacketTest : public ReplyE2eTest, public ::testing::WithParamInterface<HostileCase> {
 public:
  using ReplyE2eTest::Mail;
  using ReplyE2eTest::News;
  // The reply behind qwk_news.rnw, put beside bad data to show that it still gets through. The
  // literal is split after \xE3 because the letters of "caf" are hex digits and would be read as
  // part of the escape.
  static std::string GoodNews() { return News("3", "Re: pointers", "Hello \xC4\xC4 there.\xE3" "caf\x82\xE3"); }
};

TEST_P(HostilePacketTest, NothingRunsNothingEscapesAndTheDoorGoesOn) {
  const HostileCase& c = GetParam();
  // Where "../" names would land from the TMsgs directory, one to three levels up.
  const Targets targets{dir / "ran", "escaped-" + std::filesystem::path(dir.path()).filename().string(), dir.path()};
  // The same three places that "../", "../../" and "../../../" reach from tmp/TMsgs: tmp, the
  // board's directory and its parent.
  const std::vector<std::string> escapes = {
      dir / ("tmp/" + targets.escape_name), dir / targets.escape_name,
      std::filesystem::path(dir.path()).parent_path().string() + "/" + targets.escape_name};
  // Taken before the upload, so that whatever the packet adds outside the work directories shows
  // up in the comparison at the end.
  const std::set<std::string> before = OutsideWork();
  if (c.forged) {
    UploadForgedPacket(c.members(targets));
  } else {
    UploadPacket(c.members(targets));
  }
  bool went_on = ImportPacket();
  // This comes before the first assertion that can end the test, so that a file which did escape
  // is removed in either case; the last path is outside the board's directory.
  for (const std::string& escape : escapes) {
    EXPECT_FALSE(PathExists(escape)) << escape;
    std::filesystem::remove(escape);
  }
  ASSERT_TRUE(went_on);
  ExpectOnScreenInOrder(c.screen(targets));
  std::vector<HandOff> handed = HandOffs();
  // The loop reads both lists with one index, so a difference in length has to end the test here.
  ASSERT_EQ(handed.size(), c.handed.size());
  for (std::size_t i = 0; i < handed.size(); ++i) {
    EXPECT_EQ(handed[i].program, c.handed[i].program);
    const std::string& golden = c.handed[i].golden;
    // Golden files whose names start with qwk_ are shared with the importer tests in tests/reply.
    EXPECT_EQ(handed[i].input, golden.starts_with("qwk_") ? Golden(golden) : E2eGolden(golden));
  }
  EXPECT_EQ(ListDir(msgs), std::vector<std::string>{});
  EXPECT_EQ(ListDir(comp), std::vector<std::string>{});
  EXPECT_FALSE(PathExists(targets.ran));
  EXPECT_EQ(OutsideWork(), before);
  // What was refused is kept for the sysop, each under a name of the door's own.
  for (const std::string& name : ListDir(refused)) EXPECT_TRUE(name.starts_with("JOE-261221-104925-")) << name;
  EXPECT_EQ(ListDir(refused).size(), c.refused);
  // Only news went out; no reply reached the mail program.
  for (const HandOff& h : HandOffs()) EXPECT_EQ(h.program, "rnews");
}

std::vector<std::string> Only(const std::string& text) { return {text}; }

// A good reply in a packet whose first block names board id: nothing is imported.
HostileCase ForAnotherBoard(const char* name, const std::string& id) {
  return {name,
          false,
          [id](const Targets&) {
            return std::vector<ArchiveMember>{{"TESTBBS.MSG", FirstBlock(id) + HostilePacketTest::GoodNews()}};
          },
          {},
          [id](const Targets&) {
            return Only("This reply packet was written for another board (" + id +
                        "), not TESTBBS.\nNo replies were imported.\n");
          },
          0};
}

const HostileCase kHostileCases[] = {
    {"recipients that would be shell syntax",
     false,
     [](const Targets& t) {
       using T = HostilePacketTest;
       // Put on a command line as they stand, these recipients would start a second command,
       // redirect output or input, or pass an option. The last one uses a CR to start a header
       // line of its own. Both kinds of mail, + and *, carry four of them.
       const std::string& ran = t.ran;
       return std::vector<ArchiveMember>{
           {"TESTBBS.MSG", FirstBlock("TESTBBS") + T::Mail('+', "To: joe;touch " + ran + "\xE3") +
                               T::Mail('+', "To: joe > " + ran + "\xE3") + T::Mail('+', "To: -oQ" + ran + " x\xE3") +
                               T::Mail('+', "To: $(id)\xE3") + T::Mail('*', "To: $(touch " + ran + ")\xE3") +
                               T::Mail('*', "To: `touch " + ran + "`\xE3") + T::Mail('*', "To: \"joe\" < /etc/passwd\xE3") +
                               T::Mail('*', "To: joe\rApproved: me\xE3")}};
     },
     {},
     [](const Targets& t) {
       // All eight are refused and shown as written, except that the CR in the last one appears as
       // a space, which keeps the message on one line.
       const std::string& ran = t.ran;
       return std::vector<std::string>{
           "Recipient address not allowed: \"joe;touch " + ran + "\"\nIt has been kept for the sysop.\n",
           "Recipient address not allowed: \"joe > " + ran + "\"\n",
           "Recipient address not allowed: \"-oQ" + ran + " x\"\n",
           "Recipient address not allowed: \"$(id)\"\n",
           "Recipient address not allowed: \"$(touch " + ran + ")\"\n",
           "Recipient address not allowed: \"`touch " + ran + "`\"\n",
           "Recipient address not allowed: \"\"joe\" < /etc/passwd\"\n",
           "Recipient address not allowed: \"joe Approved: me\"\nIt has been kept for the sysop.\n"};
     },
     8},
    {"a subject that would add header lines",
     false,
     [](const Targets&) {
       // CR and LF each turn into a space, so "Approved: yes" stays inside the subject. The screen
       // shows these 17 characters padded to 25.
       return std::vector<ArchiveMember>{
           {"TESTBBS.MSG", FirstBlock("TESTBBS") + HostilePacketTest::News("3", "Hi\r\nApproved: yes", "Body.\xE3")}};
     },
     {{"rnews", "hostile_subject.rnw"}},
     [](const Targets&) { return std::vector<std::string>{"Subject: Hi  Approved: yes        \n", "Message Imported.\n"}; },
     0},
    {"a block count far past the file",
     false,
     [](const Targets&) {
       // At 128 bytes a block the count claims nearly 128 million bytes. Reading has to stop at
       // the end of the file and hand over the text that is there.
       return std::vector<ArchiveMember>{
           {"TESTBBS.MSG", FirstBlock("TESTBBS") + ReplyHeader(' ', "3", "ALL", "Big", "999999") + TextBlocks("only\xE3")}};
     },
     {{"rnews", "forged_count.rnw"}},
     [](const Targets&) { return Only("Message Imported.\n"); },
     0},
    {"a block count of 0",
     false,
     [](const Targets&) {
       // The count includes the header's own block, so even a message without text should have 1.
       // With 0 no text may be read, and the next block must be taken as a header, or the good
       // reply behind it would be lost.
       return std::vector<ArchiveMember>{{"TESTBBS.MSG", FirstBlock("TESTBBS") + ReplyHeader(' ', "3", "ALL", "Zero", "0") +
                                                             HostilePacketTest::GoodNews()}};
     },
     {{"rnews", "zero_count.rnw"}, {"rnews", "qwk_news.rnw"}},
     [](const Targets&) {
       return std::vector<std::string>{"Subject: Zero", "Message Imported.\n", "Subject: Re: pointers",
                                       "Message Imported.\n"};
     },
     0},
    {"a file cut in the text",
     false,
     [](const Targets&) {
       // A count of 3 promises two blocks of text, but the second has only the four bytes of
       // "tail". The reply is still handed over.
       return std::vector<ArchiveMember>{{"TESTBBS.MSG", FirstBlock("TESTBBS") + ReplyHeader(' ', "3", "ALL", "Cut", "3") +
                                                             TextBlocks("a\xE3") + "tail"}};
     },
     {{"rnews", "truncated.rnw"}},
     [](const Targets&) { return Only("Message Imported.\n"); },
     0},
    {"a header cut short",
     false,
     [](const Targets&) {
       // The second message has 100 of the 128 bytes of a header. It is not taken for a reply, and
       // the complete one before it is unaffected.
       const std::string good_news = HostilePacketTest::GoodNews();
       return std::vector<ArchiveMember>{{"TESTBBS.MSG", FirstBlock("TESTBBS") + good_news + good_news.substr(0, 100)}};
     },
     {{"rnews", "qwk_news.rnw"}},
     [](const Targets&) { return Only("Message Imported.\n"); },
     0},
    {"names reaching out of the work directory",
     true,
     [](const Targets& t) {
       // The first three names climb one to three levels and the fourth is absolute, aimed at the
       // same place as the first. The last also climbs, yet its reply is imported: the messages
       // file is found in the work directory under its bare name.
       return std::vector<ArchiveMember>{{"../" + t.escape_name, "up one"},
                                         {"../../" + t.escape_name, "up two"},
                                         {"../../../" + t.escape_name, "up three"},
                                         {t.dir + "/tmp/" + t.escape_name, "absolute"},
                                         {"../../TESTBBS.MSG", FirstBlock("TESTBBS") + HostilePacketTest::GoodNews()}};
     },
     {{"rnews", "qwk_news.rnw"}},
     [](const Targets&) { return Only("Message Imported.\n"); },
     0},
    ForAnotherBoard("a packet for another board", "OTHERBBS"),
    ForAnotherBoard("a packet for a board whose id begins with this one's", "TESTBBSX"),
    {"recipients that would be options of the mail program",
     false,
     [](const Targets&) {
       return std::vector<ArchiveMember>{{"TESTBBS.MSG", FirstBlock("TESTBBS") + HostilePacketTest::Mail('+', "To: -bi joe\xE3") +
                                                             HostilePacketTest::Mail('+', "To: joe -oi\xE3")}};
     },
     {},
     [](const Targets&) {
       return std::vector<std::string>{"Recipient address not allowed: \"-bi joe\"\nIt has been kept for the sysop.\n",
                                       "Recipient address not allowed: \"joe -oi\"\n"};
     },
     2},
    {"an empty messages file",
     false,
     [](const Targets&) { return std::vector<ArchiveMember>{{"TESTBBS.MSG", ""}}; },
     {},
     [](const Targets&) { return Only("Importing replies..."); },
     0},
};

INSTANTIATE_TEST_SUITE_P(HostilePacket, HostilePacketTest, ::testing::ValuesIn(kHostileCases), ByCaseName());

}  // namespace
