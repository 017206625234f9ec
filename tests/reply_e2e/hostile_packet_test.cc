// Reply packets written to harm the board: every one goes through the real
// unpacker and the import, and none may run anything, write outside the work
// directories or end the door.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "reply_e2e/reply_e2e_fixture.h"

namespace {

class HostilePacketTest : public ReplyE2eTest {};

struct Expected {
  std::string program;
  std::string golden;  // the hand-off file it gets
};

TEST_F(HostilePacketTest, NothingRunsNothingEscapesAndTheDoorGoesOn) {
  const std::string ran = dir / "ran";
  // Where "../" names would land from the TMsgs directory, one to three levels up.
  const std::string escape_name = "escaped-" + std::filesystem::path(dir.path()).filename().string();
  const std::vector<std::string> escapes = {dir / ("tmp/" + escape_name), dir / escape_name,
                                            std::filesystem::path(dir.path()).parent_path().string() + "/" + escape_name};
  const std::string good_news = News("3", "Re: pointers", "Hello \xC4\xC4 there.\xE3" "caf\x82\xE3");
  struct Case {
    const char* name;
    bool forged;  // written past zip, which refuses such names
    std::vector<ArchiveMember> members;
    std::vector<Expected> handed;
    std::vector<std::string> screen;
  } cases[] = {
      {"recipients that would be shell syntax",
       false,
       {{"TESTBBS.MSG", FirstBlock("TESTBBS") + Mail('+', "To: joe;touch " + ran + "\xE3") +
                            Mail('+', "To: joe > " + ran + "\xE3") + Mail('+', "To: -oQ" + ran + " x\xE3") +
                            Mail('+', "To: $(id)\xE3") + Mail('*', "To: $(touch " + ran + ")\xE3") +
                            Mail('*', "To: `touch " + ran + "`\xE3") + Mail('*', "To: \"joe\" < /etc/passwd\xE3") +
                            Mail('*', "To: joe\rApproved: me\xE3")}},
       {},
       {"Recipient address not allowed: \"joe;touch " + ran + "\"\nIt has been kept for the sysop.\n",
        "Recipient address not allowed: \"joe > " + ran + "\"\n", "Recipient address not allowed: \"-oQ" + ran + " x\"\n",
        "Recipient address not allowed: \"$(id)\"\n", "Recipient address not allowed: \"$(touch " + ran + ")\"\n",
        "Recipient address not allowed: \"`touch " + ran + "`\"\n",
        "Recipient address not allowed: \"\"joe\" < /etc/passwd\"\n",
        "Recipient address not allowed: \"joe Approved: me\"\nIt has been kept for the sysop.\n"}},
      {"a subject that would add header lines",
       false,
       {{"TESTBBS.MSG", FirstBlock("TESTBBS") + News("3", "Hi\r\nApproved: yes", "Body.\xE3")}},
       {{"rnews", "hostile_subject.rnw"}},
       {"Subject: Hi  Approved: yes        \n", "Message Imported.\n"}},
      {"a block count far past the file",
       false,
       {{"TESTBBS.MSG", FirstBlock("TESTBBS") + ReplyHeader(' ', "3", "ALL", "Big", "999999") + TextBlocks("only\xE3")}},
       {{"rnews", "forged_count.rnw"}},
       {"Message Imported.\n"}},
      {"a block count of 0",
       false,
       {{"TESTBBS.MSG", FirstBlock("TESTBBS") + ReplyHeader(' ', "3", "ALL", "Zero", "0") + good_news}},
       {{"rnews", "zero_count.rnw"}, {"rnews", "qwk_news.rnw"}},
       {"Subject: Zero", "Message Imported.\n", "Subject: Re: pointers", "Message Imported.\n"}},
      {"a file cut in the text",
       false,
       {{"TESTBBS.MSG", FirstBlock("TESTBBS") + ReplyHeader(' ', "3", "ALL", "Cut", "3") + TextBlocks("a\xE3") + "tail"}},
       {{"rnews", "truncated.rnw"}},
       {"Message Imported.\n"}},
      {"a header cut short",
       false,
       {{"TESTBBS.MSG", FirstBlock("TESTBBS") + good_news + good_news.substr(0, 100)}},
       {{"rnews", "qwk_news.rnw"}},
       {"Message Imported.\n"}},
      {"names reaching out of the work directory",
       true,
       {{"../" + escape_name, "up one"},
        {"../../" + escape_name, "up two"},
        {"../../../" + escape_name, "up three"},
        {dir / ("tmp/" + escape_name), "absolute"},
        {"../../TESTBBS.MSG", FirstBlock("TESTBBS") + good_news}},
       {{"rnews", "qwk_news.rnw"}},
       {"Message Imported.\n"}},
      {"a packet for another board",
       false,
       {{"TESTBBS.MSG", FirstBlock("OTHERBBS") + good_news}},
       {},
       {"This reply packet was written for another board (OTHERBBS), not TESTBBS.\nNo replies were imported.\n"}},
      {"an empty messages file",
       false,
       {{"TESTBBS.MSG", ""}},
       {},
       {"Importing replies..."}},
  };
  const std::set<std::string> before = OutsideWork();
  std::size_t runs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.forged) {
      UploadForgedPacket(c.members);
    } else {
      UploadPacket(c.members);
    }
    console.screen.clear();
    bool went_on = ImportPacket();
    for (const std::string& escape : escapes) {
      EXPECT_FALSE(PathExists(escape)) << escape;
      std::filesystem::remove(escape);
    }
    ASSERT_TRUE(went_on);
    ExpectOnScreenInOrder(c.screen);
    std::vector<HandOff> handed = HandOffs();
    ASSERT_EQ(handed.size(), runs + c.handed.size());
    for (const Expected& e : c.handed) {
      const HandOff& got = handed[runs++];
      EXPECT_EQ(got.program, e.program);
      std::string golden = e.golden.starts_with("qwk_") ? Golden(e.golden) : E2eGolden(e.golden);
      EXPECT_EQ(got.input, golden);
    }
    EXPECT_EQ(ListDir(msgs), std::vector<std::string>{});
    EXPECT_EQ(ListDir(comp), std::vector<std::string>{});
    EXPECT_FALSE(PathExists(ran));
    EXPECT_EQ(OutsideWork(), before);
  }
  // What was refused is kept for the sysop, each under a name of the door's own.
  for (const std::string& name : ListDir(refused)) EXPECT_TRUE(name.starts_with("JOE-261221-104925-")) << name;
  EXPECT_EQ(ListDir(refused).size(), 8u);
  // Only news went out; no reply reached the mail program.
  for (const HandOff& h : HandOffs()) EXPECT_EQ(h.program, "rnews");
}

}  // namespace
