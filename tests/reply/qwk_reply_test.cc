#include "reply/qwk_reply.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/dos_heap.h"
#include "reply/reply_fixture.h"
#include "session/door_exit.h"
#include "session/configuration.h"
#include "session/door_session.h"

namespace {

class QwkReplyTest : public ReplyTest {
 protected:
  std::string NewsReply() {
    return ReplyHeader(' ', "3", "ALL", "Re: pointers", "2") + TextBlocks("Hello \xC4\xC4 there.\xE3" "caf\x82\xE3");
  }
  std::string MailReply(char status, const std::string& to_line) {
    return ReplyHeader(status, "0", "BOB", "Lunch", "2") + TextBlocks(to_line + "\xE3Meet at noon.\xE3");
  }
};

TEST_F(QwkReplyTest, NewsAndMailRepliesMatchTheGoldenHandOffFiles) {
  WriteReplyMessages(FirstBlock("TESTBBS") + NewsReply() + MailReply('+', "To: bob@example.com"));
  ImportReplyMessages();
  EXPECT_EQ(KeptHandOffs(), (std::vector<std::string>{Golden("qwk_news.rnw"), Golden("qwk_mail.rnw")}));
  EXPECT_NE(console.screen.find("Importing replies...                                  \n"
                                "Newsgroup: comp.lang.c                       Subject: Re: pointers             \n"),
            std::string::npos);
  EXPECT_NE(console.screen.find("Newsgroup: Email Messages                    Subject: Lunch                    \n"),
            std::string::npos);
  EXPECT_EQ(ListDir(msgs), std::vector<std::string>{});
}

TEST_F(QwkReplyTest, EachReplyIsMatchedSkippedOrStopsTheImport) {
  WriteReplyMessages(FirstBlock("testbbs  ") +
                     MailReply(' ', "To: bob") +                                   // public mail
                     ReplyHeader(' ', "  5", "QMAIL", "ADD comp.lang.c", "1") +   // control message
                     ReplyHeader(' ', "5 ", "ALL", "Local news", "2") + TextBlocks("in five\xE3") +
                     MailReply('*', "Dear Bob") +                                  // no To: line
                     ReplyHeader(' ', "99", "ALL", "Nowhere", "1") +
                     ReplyHeader(' ', "3", "ALL", "Never read", "1"));
  ImportReplyMessages();
  std::vector<std::string> kept = KeptHandOffs();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0].find("Newsgroups: local\r\nSubject: Local news"), std::string::npos);
  EXPECT_NE(kept[0].find("\r\n\r\nin five\r\n"), std::string::npos);
  std::string screen = console.screen;
  std::size_t at = 0;
  for (const char* text : {"Subject: Lunch", "Message skipped for some reason.\n", "Subject: ADD comp.lang.c",
                           "Sorry, feature not yet implemented.\nMessage skipped for some reason.\n",
                           "Subject: Local news", "kept for the sysop", "Subject: Lunch",
                           "Message skipped for some reason.\n", "Couldn't match msg area! REP packet bad."}) {
    at = screen.find(text, at);
    ASSERT_NE(at, std::string::npos) << text;
  }
  EXPECT_EQ(screen.find("Never read"), std::string::npos);
  EXPECT_NE(Log().find("Couldn't match msg area! REP packet bad."), std::string::npos);
  // A bad packet stays for the sysop to look at.
  EXPECT_TRUE(PathExists(msgs + "/TESTBBS.MSG"));
}

TEST_F(QwkReplyTest, EmptyPacketHandsNothingOverAndClearsTheWorkDirectories) {
  WriteFile(comp + "/TESTBBS.REP", "packed");
  WriteReplyMessages(FirstBlock("TESTBBS"));
  ImportReplyMessages();
  EXPECT_NE(console.screen.find("Importing replies..."), std::string::npos);
  EXPECT_EQ(ListDir(msgs), std::vector<std::string>{});
  EXPECT_EQ(ListDir(comp), std::vector<std::string>{});
  EXPECT_EQ(InterpreterRecord(), "");
  EXPECT_FALSE(PathExists(refused));
}

TEST_F(QwkReplyTest, PacketForAnotherBoardImportsNothing) {
  WriteReplyMessages(FirstBlock("OTHERBBS") + NewsReply());
  ImportReplyMessages();
  EXPECT_NE(console.screen.find("written for another board (OTHERBBS), not TESTBBS.\n"), std::string::npos);
  EXPECT_NE(Log().find("! Reply packet is for board \"OTHERBBS\", not TESTBBS"), std::string::npos);
  EXPECT_EQ(console.screen.find("Newsgroup:"), std::string::npos);
  EXPECT_FALSE(PathExists(refused));
  EXPECT_EQ(ListDir(msgs), std::vector<std::string>{});
}

TEST_F(QwkReplyTest, BlockCountsNeverReachPastTheFile) {
  struct Case {
    const char* name;
    std::string packet;
    std::string body;  // between the empty line and the final line end
  } cases[] = {
      {"forged count", ReplyHeader(' ', "3", "ALL", "Big", "999999") + TextBlocks("only\xE3"),
       "only\r\n" + std::string(123, ' ')},
      {"count 0", ReplyHeader(' ', "3", "ALL", "Zero", "0") + TextBlocks("x"), ""},
      {"count 1", ReplyHeader(' ', "3", "ALL", "One", "1"), ""},
      {"no digits", ReplyHeader(' ', "3", "ALL", "None", "") + TextBlocks("x"), ""},
      {"truncated", ReplyHeader(' ', "3", "ALL", "Cut", "3") + TextBlocks("a\xE3") + "tail",
       "a\r\n" + std::string(126, ' ') + "tail" + std::string(124, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrepareWorkDir(Session.MsgDir.view());
    WriteReplyMessages(FirstBlock("TESTBBS") + c.packet);
    ImportReplyMessages();
    std::vector<std::string> kept = KeptHandOffs();
    ASSERT_FALSE(kept.empty());
    std::size_t head_end = kept.back().find("\r\n\r\n");
    ASSERT_NE(head_end, std::string::npos);
    EXPECT_EQ(kept.back().substr(head_end + 4), c.body + "\r\n");
  }
}

TEST_F(QwkReplyTest, HostileRepliesAreNotRunAndCannotForgeHeaders) {
  std::string x = dir / "x";
  std::string packet = FirstBlock("TESTBBS");
  for (std::string to : {"joe;touch " + x, "joe > " + x, "-oQ" + x + " x", "$(touch " + x + ")",
                         std::string("joe\x0D\x0A" "Approved: me")}) {
    packet += MailReply('+', "To: " + to);
  }
  packet += ReplyHeader(' ', "3", "ALL", "Hi\r\nApproved: yes", "1");
  // Code page 437 in the subject, one byte of it a terminal's CSI once its
  // top bit is taken: translated as the text is, then no control is left.
  packet += ReplyHeader(' ', "3", "ALL", "caf\x82 \xC4\xC4 \x9B" "2J", "1");
  WriteReplyMessages(packet);
  ImportReplyMessages();
  std::vector<std::string> kept = KeptHandOffs();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_NE(kept[0].find("\r\nSubject: Hi  Approved: yes        \r\n"), std::string::npos);
  const std::string subject = "caf  --  2J" + std::string(25 - 11, ' ');
  EXPECT_NE(kept[1].find("\r\nSubject: " + subject + "\r\n"), std::string::npos) << kept[1];
  EXPECT_NE(console.screen.find("Subject: " + subject + "\n"), std::string::npos) << console.screen;
  for (unsigned char c : console.screen) EXPECT_TRUE(c >= 0x20 || c == '\n' || c == '\r' || c == '\b') << int(c);
  EXPECT_EQ(kept[0].find("\r\nApproved:"), std::string::npos);
  EXPECT_FALSE(PathExists(x));
  EXPECT_EQ(InterpreterRecord().find("RMail"), std::string::npos);
  // Only the recording interpreter's own log may appear beside the board.
  std::vector<std::string> names = ListDir(dir.path());
  std::erase(names, "comspec.log");
  EXPECT_EQ(names, (std::vector<std::string>{"comspec", "tessary.cfg", "tessary.log", "tmp", "waffle"}));
}

TEST_F(QwkReplyTest, FatalFailuresLogTheirMessageAfterTheFatalPrefix) {
  // Fatal puts "! " before whatever message it is given, and these messages
  // begin with "! " themselves. The first case needs the scan list, which
  // every Fatal closes.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string logged;
  } cases[] = {
      {"hand-off file cannot be made",
       [this] {
         WriteReplyMessages(FirstBlock("TESTBBS") + ReplyHeader(' ', "3", "ALL", "Hi", "1"));
         std::filesystem::create_directory(msgs + "/tessary.rnw");
       },
       "! ! Can't open file\r\n"},
      {"no reply messages file", [] {}, "! ! Can't read " + dir.path() + "/tmp\\TMsgs/TESTBBS.MSG\r\n"},
      {"no memory for the header",
       [this] {
         WriteReplyMessages(FirstBlock("TESTBBS"));
         DosSetHeapLimit(0);
       },
       "! ! Error allocating memory. Insufficient?\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrepareWorkDir(Session.MsgDir.view());
    c.arrange();
    std::optional<int> code = RunCatchingExit([] { ImportReplyMessages(); });
    DosSetHeapLimit(SIZE_MAX);
    std::filesystem::remove_all(msgs + "/tessary.rnw");
    ASSERT_TRUE(code.has_value());
    EXPECT_NE(Log().find(c.logged), std::string::npos);
  }
}

}  // namespace
