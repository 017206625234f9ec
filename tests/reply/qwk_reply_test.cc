/*
 * Puts packets together from blocks in memory, writes them as the reply messages file and runs
 * ImportReplyMessages, then looks at the kept hand-off files, the screen, the log and the work
 * directories. The fixture's command interpreter records its command line and exits with 1, so a
 * reply that gets as far as being handed over still ends as a kept file, which KeptHandOffs finds
 * through the log. A packet therefore has to be written before the import and the kept files read
 * after it. Tables of cases cover the board's id, block counts and fatal failures.
 */
#include "reply/qwk_reply.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/door_exit.h"
#include "base/door_session.h"
#include "base/work_dir.h"
#include "platform/dos_dir.h"
#include "platform/dos_heap.h"
#include "records/board_id_block.h"
#include "records/qwk_header.h"
#include "reply/reply_fixture.h"

namespace {

class QwkReplyTest : public ReplyTest {
 protected:
  std::string NewsReply() {
    // The literal is split after E3h, the packet's line end, because a hex escape takes in all hex
    // digits that follow it: unsplit, the c, a and f of the next word would become part of the
    // escape. The count of 2 is the header block and one block of text.
    return ReplyHeader(' ', "3", "ALL", "Re: pointers", "2") + TextBlocks("Hello \xC4\xC4 there.\xE3" "caf\x82\xE3");
  }
  // Area 0 makes it mail. The recipient is read from the first line of the text, so passing
  // something other than a To: line gives a reply that names no recipient.
  std::string MailReply(char status, const std::string& to_line) {
    return ReplyHeader(status, "0", "BOB", "Lunch", "2") + TextBlocks(to_line + "\xE3Meet at noon.\xE3");
  }
};

TEST_F(QwkReplyTest, NewsAndMailRepliesMatchTheGoldenHandOffFiles) {
  WriteReplyMessages(FirstBlock("TESTBBS") + NewsReply() + MailReply('+', "To: bob@example.com"));
  ImportReplyMessages();
  // KeptHandOffs follows the log, so this also checks that the replies were handled in packet
  // order.
  EXPECT_EQ(KeptHandOffs(), (std::vector<std::string>{Golden("qwk_news.rnw"), Golden("qwk_mail.rnw")}));
  EXPECT_NE(console.screen.find("Importing replies...                                  \n"
                                "Newsgroup: comp.lang.c                       Subject: Re: pointers             \n"),
            std::string::npos);
  EXPECT_NE(console.screen.find("Newsgroup: Email Messages                    Subject: Lunch                    \n"),
            std::string::npos);
  EXPECT_EQ(ListDir(msgs), std::vector<std::string>{});
}

// One packet holds a reply for each outcome, and their order matters: the reply for area 99 ends
// the import, so the others to be handled stand before it, and never_read stands after it to show
// that the import went no further.
TEST_F(QwkReplyTest, EachReplyIsMatchedSkippedKeptOrStopsTheImport) {
  std::string unknown_area = ReplyHeader(' ', "99", "ALL", "Nowhere", "1");
  std::string never_read = ReplyHeader(' ', "3", "ALL", "Never read", "2") + TextBlocks("later\xE3");
  // The id matches in lower case and with blanks after it. Area numbers may be padded too: "5 "
  // still reaches the group named local.
  WriteReplyMessages(FirstBlock("testbbs  ") +
                     MailReply(' ', "To: bob") +                                   // public mail
                     ReplyHeader(' ', "  5", "QMAIL", "ADD comp.lang.c", "1") +   // control message
                     ReplyHeader(' ', "5 ", "ALL", "Local news", "2") + TextBlocks("in five\xE3") +
                     MailReply('*', "Dear Bob") +                                  // no To: line
                     unknown_area + never_read);
  ImportReplyMessages();
  std::vector<std::string> kept = KeptHandOffs();
  // The local news and the mail without a To: line are kept; the public mail and the control
  // message are skipped and leave no hand-off file.
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_NE(kept[0].find("Newsgroups: local\r\nSubject: Local news"), std::string::npos);
  EXPECT_NE(kept[0].find("\r\n\r\nin five\r\n"), std::string::npos);
  EXPECT_NE(kept[1].find("\r\nTo: \r\n"), std::string::npos);
  // A first line that is no To: line stays in the body, so the sysop sees the text whole.
  EXPECT_NE(kept[1].find("\r\n\r\nDear Bob\r\nMeet at noon."), std::string::npos);
  std::string screen = console.screen;
  std::size_t at = 0;
  for (const char* text : {"Subject: Lunch", "Message skipped for some reason.\n", "Subject: ADD comp.lang.c",
                           "Sorry, feature not yet implemented.\nMessage skipped for some reason.\n",
                           "Subject: Local news", "kept for the sysop", "Subject: Lunch",
                           "This Email reply has no \"To:\" line naming its recipient.\nIt has been kept for the sysop.\n",
                           "Couldn't match msg area! REP packet bad.",
                           "\nThe rest of this packet (2 replies) has been kept for the sysop.\n"}) {
    // Each search starts where the last text was found, which checks the order as well. "Subject:
    // Lunch" is listed twice: by its second turn the position has moved past the first mail, so
    // the match must come from the second.
    at = screen.find(text, at);
    ASSERT_NE(at, std::string::npos) << text;
  }
  EXPECT_EQ(screen.find("Never read"), std::string::npos);
  EXPECT_NE(Log().find("Couldn't match msg area! REP packet bad."), std::string::npos);
  EXPECT_NE(Log().find("! Email reply without a To: line, not sent; reply kept as "), std::string::npos);
  // The replies from the unknown area on are kept as a reply messages file of
  // their own, and the work directories are cleared for the next upload.
  const std::string mark = "! Area 99 is not one of the caller's: 2 replies not imported, kept as ";
  std::size_t logged = Log().find(mark);
  ASSERT_NE(logged, std::string::npos) << Log();
  // The path is the last thing on its log line, so it runs up to the carriage return.
  std::string path = Log().substr(logged + mark.size());
  path = path.substr(0, path.find('\r'));
  EXPECT_EQ(ReadFile(DosResolvePath(path)), FirstBlock("testbbs  ") + unknown_area + never_read);
  EXPECT_EQ(ListDir(msgs), std::vector<std::string>{});
}

TEST_F(QwkReplyTest, EmptyPacketHandsNothingOverAndClearsTheWorkDirectories) {
  WriteFile(comp + "/TESTBBS.REP", "packed");
  WriteReplyMessages(FirstBlock("TESTBBS"));
  ImportReplyMessages();
  EXPECT_NE(console.screen.find("Importing replies..."), std::string::npos);
  EXPECT_EQ(ListDir(msgs), std::vector<std::string>{});
  EXPECT_EQ(ListDir(comp), std::vector<std::string>{});
  // An empty record means that no news or mail program was started.
  EXPECT_EQ(InterpreterRecord(), "");
  EXPECT_FALSE(PathExists(refused));
}

// The board's id is checked ahead of the replies: no newsgroup is shown and nothing is kept for
// the sysop, but the work directory is still cleared.
TEST_F(QwkReplyTest, PacketForAnotherBoardImportsNothing) {
  WriteReplyMessages(FirstBlock("OTHERBBS") + NewsReply());
  ImportReplyMessages();
  EXPECT_NE(console.screen.find("written for another board (OTHERBBS), not TESTBBS.\n"), std::string::npos);
  EXPECT_NE(Log().find("! Reply packet is for board \"OTHERBBS\", not TESTBBS"), std::string::npos);
  EXPECT_EQ(console.screen.find("Newsgroup:"), std::string::npos);
  EXPECT_FALSE(PathExists(refused));
  EXPECT_EQ(ListDir(msgs), std::vector<std::string>{});
}

// Pads to a whole block with blanks, as the decoder reads a full block whatever the id's length.
std::string Block(const std::string& start) {
  std::string b = start;
  b.resize(qwk_header::kSize, ' ');
  return b;
}

// The block is a std::string, not a C string, so that it can hold NUL bytes.
struct BoardIdCase {
  const char* name;
  const char* bbs_id;
  std::string block;
  bool ours;
};

class BoardCheckTest : public QwkReplyTest, public ::testing::WithParamInterface<BoardIdCase> {};

// Readers write more after the board's id: the board's name, a date, NULs.
TEST_P(BoardCheckTest, TheBoardCheckReadsTheIdOnly) {
  const BoardIdCase& c = GetParam();
  Session.BBSid = c.bbs_id;
  EXPECT_EQ(PacketIsForThisBoard(DecodeBoardIdBlock(reinterpret_cast<const uint8_t*>(c.block.data()))), c.ours);
}

// The case with control bytes gives its length because a plain C string would end at the first
// NUL: 17 characters and the literal's own terminator make 18. The near misses show that the id
// must start the block and match as a whole, so TESTBBSX is not TESTBBS.
const BoardIdCase kBoardIdCases[] = {
    {"the id alone", "TESTBBS", Block("TESTBBS"), true},
    {"the id in lower case and more words", "TESTBBS", Block("testbbs   The Test Board  12-21-26"), true},
    {"control bytes after the id", "TESTBBS", Block(std::string("TestBBS\0\x01\xFFgarbage", 18)), true},
    {"NULs after the id", "TESTBBS", Block(std::string(qwk_header::kSize, '\0').replace(0, 7, "TESTBBS")), true},
    {"a nine-letter id", "LONGBOARD", Block("longboard Produced by a reader"), true},
    {"a longer id", "TESTBBS", Block("TESTBBSX"), false},
    {"a blank inside", "TESTBBS", Block("TEST BBS"), false},
    {"a blank before", "TESTBBS", Block(" TESTBBS"), false},
    {"an empty block", "TESTBBS", Block(""), false},
    {"an empty block and no id", "", Block(""), false},
};

INSTANTIATE_TEST_SUITE_P(QwkReply, BoardCheckTest, ::testing::ValuesIn(kBoardIdCases), ByCaseName());

struct BlockCountCase {
  const char* name;
  std::string packet;
  std::string body;  // between the empty line and the final line end
};

class BlockCountTest : public QwkReplyTest, public ::testing::WithParamInterface<BlockCountCase> {};

// A header's block count includes the header itself, so 3 promises two blocks of text. Whatever
// the count says, the body may hold no more than the file has.
TEST_P(BlockCountTest, BlockCountsNeverReachPastTheFile) {
  PrepareWorkDir(Session.MsgDir.view());
  WriteReplyMessages(FirstBlock("TESTBBS") + GetParam().packet);
  ImportReplyMessages();
  std::vector<std::string> kept = KeptHandOffs();
  ASSERT_FALSE(kept.empty());
  // The first empty line ends the headers; the 4 below skips its two line ends.
  std::size_t head_end = kept.back().find("\r\n\r\n");
  ASSERT_NE(head_end, std::string::npos);
  EXPECT_EQ(kept.back().substr(head_end + 4), GetParam().body + "\r\n");
}

// Blanks that fill a block stay in the body. "only" and its line end take 5 bytes, leaving kSize -
// 5 blanks, and the forged count adds nothing. In the truncated case the second text block has
// just the 4 bytes of "tail", and blanks make up the rest.
const BlockCountCase kBlockCountCases[] = {
    {"forged count", ReplyHeader(' ', "3", "ALL", "Big", "999999") + TextBlocks("only\xE3"),
     "only\r\n" + std::string(qwk_header::kSize - 5, ' ')},
    {"count 0", ReplyHeader(' ', "3", "ALL", "Zero", "0") + TextBlocks("x"), ""},
    {"count 1", ReplyHeader(' ', "3", "ALL", "One", "1"), ""},
    {"no digits", ReplyHeader(' ', "3", "ALL", "None", "") + TextBlocks("x"), ""},
    {"truncated", ReplyHeader(' ', "3", "ALL", "Cut", "3") + TextBlocks("a\xE3") + "tail",
     "a\r\n" + std::string(qwk_header::kSize - 2, ' ') + "tail" + std::string(qwk_header::kSize - 4, ' ')},
};

INSTANTIATE_TEST_SUITE_P(QwkReply, BlockCountTest, ::testing::ValuesIn(kBlockCountCases), ByCaseName());

TEST_F(QwkReplyTest, HostileRepliesAreNotRunAndCannotForgeHeaders) {
  // The recipients below name this path in shell syntax or as an option, so the file would appear
  // if a shell acted on one of them.
  std::string x = dir / "x";
  std::string packet = FirstBlock("TESTBBS");
  // The last literal is split because the A of Approved is a hex digit and would join the escape
  // before it.
  for (std::string to : {"joe;touch " + x, "joe > " + x, "-oQ" + x + " x", "$(touch " + x + ")",
                         std::string("joe\x0D\x0A" "Approved: me")}) {
    packet += MailReply('+', "To: " + to);
  }
  packet += ReplyHeader(' ', "3", "ALL", "Hi\r\nApproved: yes", "1");
  // Code page 437 in the subject, one byte of it (9Bh, the cent sign) a
  // terminal's CSI: translated as the text is, so no control is left.
  packet += ReplyHeader(' ', "3", "ALL", "caf\x82 \xC4\xC4 \x9B" "2J", "1");
  WriteReplyMessages(packet);
  ImportReplyMessages();
  // The refused recipients are kept for the sysop and shown safely; the news
  // reply is kept because the interpreter refuses it.
  std::vector<std::string> kept = KeptHandOffs();
  // Five mails and two news replies, in packet order, so kept[5] is the first news reply. Its CR
  // and LF have become two blanks, which keeps "Approved:" on the subject's line.
  ASSERT_EQ(kept.size(), 7u);
  EXPECT_NE(kept[5].find("\r\nSubject: Hi  Approved: yes        \r\n"), std::string::npos);
  for (const std::string& file : kept) EXPECT_EQ(file.substr(0, file.find("\r\n\r\n")).find("\r\nApproved:"), std::string::npos);
  EXPECT_NE(console.screen.find("Recipient address not allowed: \"joe;touch " + x + "\"\nIt has been kept for the sysop.\n"),
            std::string::npos);
  EXPECT_NE(console.screen.find("Recipient address not allowed: \"joe  Approved: me\"\n"), std::string::npos);
  EXPECT_NE(Log().find("! Recipient address not allowed: \"$(touch " + x + ")\", not sent; reply kept as "),
            std::string::npos);
  // The translated text has 11 characters: 82h became e, each C4h a hyphen and 9Bh a c. Blanks
  // fill the 25 of the subject field.
  const std::string subject = "cafe -- c2J" + std::string(25 - 11, ' ');
  EXPECT_NE(kept.back().find("\r\nSubject: " + subject + "\r\n"), std::string::npos) << kept.back();
  EXPECT_NE(console.screen.find("Subject: " + subject + "\n"), std::string::npos) << console.screen;
  // The unsigned type matters: as a signed char, a byte above 7Fh would be negative and fail the
  // comparison.
  for (unsigned char c : console.screen) EXPECT_TRUE(c >= 0x20 || c == '\n' || c == '\r' || c == '\b') << int(c);
  EXPECT_FALSE(PathExists(x));
  EXPECT_EQ(InterpreterRecord().find("RMail"), std::string::npos);
  // Only the recording interpreter's own log may appear beside the board.
  std::vector<std::string> names = ListDir(dir.path());
  std::erase(names, "comspec.log");
  EXPECT_EQ(names, (std::vector<std::string>{"comspec", "tessary.cfg", "tessary.log", "tmp", "waffle"}));
}

struct FatalCase {
  const char* name;
  /// Given the TMsgs directory.
  std::function<void(const std::string& msgs)> arrange;
  std::string logged;  ///< "@" stands for the board's directory
};

class FatalFailureTest : public QwkReplyTest, public ::testing::WithParamInterface<FatalCase> {};

// Fatal puts "! " before whatever message it is given, and these messages
// begin with "! " themselves. The hand-off case needs the scan list the
// fixture opens (every Fatal closes it).
TEST_P(FatalFailureTest, FatalFailuresLogTheirMessageAfterTheFatalPrefix) {
  const FatalCase& c = GetParam();
  std::string logged = c.logged;
  // The board's directory differs from run to run, so the table cannot hold it.
  if (std::size_t at = logged.find('@'); at != std::string::npos) logged.replace(at, 1, dir.path());
  PrepareWorkDir(Session.MsgDir.view());
  c.arrange(msgs);
  std::optional<int> code = RunCatchingExit([] { ImportReplyMessages(); });
  // The limit is lifted before the assertions, since a failing ASSERT returns at once and would
  // leave it in force.
  DosSetHeapLimit(SIZE_MAX);
  std::filesystem::remove_all(msgs + "/tessary.rnw");
  ASSERT_TRUE(code.has_value());
  EXPECT_NE(Log().find(logged), std::string::npos);
}

const FatalCase kFatalCases[] = {
    {"hand-off file cannot be made",
     [](const std::string& msgs) {
       WriteFile(msgs + "/TESTBBS.MSG", FirstBlock("TESTBBS") + ReplyHeader(' ', "3", "ALL", "Hi", "1"));
       // A directory under the hand-off file's name makes opening that file for writing fail.
       std::filesystem::create_directory(msgs + "/tessary.rnw");
     },
     "! ! Can't open file\r\n"},
    {"no reply messages file", [](const std::string&) {}, "! ! Can't read @/tmp\\TMsgs/TESTBBS.MSG\r\n"},
    {"no memory for the header",
     [](const std::string& msgs) {
       WriteFile(msgs + "/TESTBBS.MSG", FirstBlock("TESTBBS"));
       // Set after the file is written, so that the import is what runs out of memory.
       DosSetHeapLimit(0);
     },
     "! ! Error allocating memory. Insufficient?\r\n"},
};

INSTANTIATE_TEST_SUITE_P(QwkReply, FatalFailureTest, ::testing::ValuesIn(kFatalCases), ByCaseName());

}  // namespace
