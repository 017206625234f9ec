// A thread through a real INN: the board's area reads INN's own tradspool
// (wire format), the packet made from it holds the article's text, and a
// reply to it goes back to INN with References ending in its Message-ID.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live_news/live_news_fixture.h"
#include "support/program_run.h"
#include "reply/reply_fixture.h"
#include "reply_e2e/reply_e2e_fixture.h"

namespace {

std::string NewsReply(const std::string& subject, const std::string& reference, const std::string& text,
                      const std::string& conference = "1") {
  QwkHeader header = ReplyHeaderFields(' ', conference, "ALL", subject, "");
  header.reference_number = reference;
  return Reply(header, text);
}

TEST_F(LiveNewsTest, AThreadGoesOutOfInnsOwnSpoolAndBack) {
  // The first article, posted through the door like any reply.
  ZipArchive(dir / "hold/TESTBBS.REP",
             {{"TESTBBS.MSG", FirstBlock("TESTBBS") + NewsReply("Kettles", "", "Which kettle?\xE3.\xE3..two\xE3")}},
             dir / "stage");
  ProcessResult r = RunDoor("uq");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> ids = TakenIds();
  ASSERT_EQ(ids.size(), 1u) << Log();
  const std::string group_dir = inn.articles() + "/tessary/test";
  std::string stored = ReadFile(group_dir + "/1").value_or("");
  ASSERT_TRUE(stored.ends_with("\r\n.\r\n")) << "INN did not store the article in wire format as file 1: " << stored;
  ASSERT_NE(stored.find("\r\n..\r\n...two\r\n"), std::string::npos) << stored;

  // The board's area is INN's group directory.
  WriteFile(dir / "waffle/system/forums",
            "DEFAULT /dir=" + dir.path() + "/news\n" + kGroup + " /dir=" + group_dir + "\n" + kOtherGroup + "\n");
  board.WriteJoin(std::string(kGroup) + " 0\n" + kOtherGroup + " 0\n");
  r = RunDoor("DY");
  ASSERT_EQ(r.exit_code, 0) << r.err << Log();
  std::string unpacked = dir / "unpacked";
  RunProgram({"/usr/bin/env", "unzip", "-qq", "-o", dir / "hold/TESTBBS.QWK", "-d", unpacked}, dir.path(), {}, "", 20);
  std::string messages = ReadFile(unpacked + "/MESSAGES.DAT").value_or("");
  ASSERT_GT(messages.size(), 256u) << "no packet";
  // The stored ". " and ".." lines are the caller's "." and ".."; no final "." line.
  EXPECT_NE(messages.find("Which kettle?\xE3.\xE3..two\xE3"), std::string::npos);
  EXPECT_EQ(messages.find("\xE3.\xE3 "), std::string::npos);
  EXPECT_EQ(messages.find('\r'), std::string::npos);
  // Its section follows the receipt of the first upload, at the top of the email.
  EXPECT_NE(ReadFile(unpacked + "/HEADERS.DAT").value_or("").find("]\r\nMessage-ID: " + ids[0] + "\r\n"),
            std::string::npos);

  // A reply to message 1 of the area, as a reader writes it; and one to a
  // group the server does not carry.
  board.WriteJoin(std::string(kGroup) + " 0\n" + kOtherGroup + " 0\n" + kUncarriedGroup + " 0\n");
  WriteFile(dir / "waffle/system/forums", "DEFAULT /dir=" + dir.path() + "/news\n" + kGroup + " /dir=" + group_dir +
                                              "\n" + kOtherGroup + "\n" + kUncarriedGroup + "\n");
  ZipArchive(dir / "hold/TESTBBS.REP",
             {{"TESTBBS.MSG", FirstBlock("TESTBBS") + NewsReply("Re: Kettles", "1", "The blue one.\xE3") +
                                  NewsReply("Lost", "", "Nobody reads this.\xE3", "3")}},
             dir / "stage2");
  r = RunDoor("uq");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ids = TakenIds();
  ASSERT_EQ(ids.size(), 2u) << Log();
  std::optional<StoredMessage> reply = Article(ids[1]);
  ASSERT_TRUE(reply.has_value()) << ids[1];
  EXPECT_EQ(HeaderValue(*reply, "References"), ids[0]);

  // The caller's receipt names both, the refused one with the server's words.
  std::string receipt = ReadFile(board.CallerDir() + "/TESSARY.RCT").value_or("");
  EXPECT_NE(receipt.find("tessary.test, \"Re: Kettles\": handed over as " + ids[1] + "."), std::string::npos)
      << receipt;
  std::size_t lost = receipt.find("tessary.gone, \"Lost\": kept for the sysop: RNews.Exe returned ");
  ASSERT_NE(lost, std::string::npos) << receipt;
  EXPECT_NE(receipt.find("441", lost), std::string::npos) << receipt;
}

// Names beyond ASCII, as INN and Exim take them: the caller's real name
// (passed in UTF-8) and a subject after "Re: " as encoded words, and a
// private reply addressed in its header only.
TEST_F(LiveNewsTest, NamesAndAddressesBeyondTheTextReachInnAndTheMailbox) {
  QwkHeader news = ReplyHeaderFields(' ', "1", "ALL", "Re: Caf\x82", "");
  QwkHeader mail = ReplyHeaderFields('*', "0", std::string("Bob <") + kBob + "@localhost>", "Re: hi", "");
  ZipArchive(dir / "hold/TESTBBS.REP",
             {{"TESTBBS.MSG", FirstBlock("TESTBBS") + Reply(news, "Oui.\xE3") + Reply(mail, "Thanks.\xE3")}},
             dir / "stage");
  std::string path = std::string(TESSARY_SOURCE_DIR) + "/batch/unix:" + TESSARY_SOURCE_DIR +
                     "/batch:/usr/sbin:/usr/bin:/sbin:/bin";
  std::vector<std::string> env = {"FOSSIL", "COMSPEC", "TESSARY_RMAIL_VERIFY=1", "PATH=" + path};
  for (const std::string& setting : ServerEnvironment()) env.push_back(setting);
  ProcessResult r = RunProgram({TESSARY_BINARY, "/UJOE", "J\xC3\xBCrgen", "M\xC3\xBCller"}, dir.path(), env, "uq", 120);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> ids = TakenIds();
  ASSERT_EQ(ids.size(), 2u) << Log();
  std::optional<StoredMessage> article = Article(ids[0]);
  ASSERT_TRUE(article.has_value()) << ids[0];
  EXPECT_TRUE(HasLine(*article, "From: JOE@tessary.test (=?UTF-8?Q?J=C3=BCrgen_M=C3=BCller?=)")) << Log();
  EXPECT_TRUE(HasLine(*article, "Subject: Re: =?UTF-8?Q?Caf=C3=A9?="));
  std::optional<StoredMessage> delivered = Mail(kBob, ids[1]);
  ASSERT_TRUE(delivered.has_value()) << ids[1];
  EXPECT_TRUE(HeaderValue(*delivered, "To").starts_with(std::string(kBob) + "@")) << HeaderValue(*delivered, "To");
}

}  // namespace
