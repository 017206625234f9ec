// With NewsServer set, the door binary posts news replies to the private INN
// itself over NNTP (no news program runs); mail still goes to the MTA.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "live_news/live_news_fixture.h"
#include "reply/reply_fixture.h"
#include "reply_e2e/reply_e2e_fixture.h"

namespace {

std::vector<std::string> PostedIds(const std::string& log) {
  std::vector<std::string> ids;
  static const std::regex taken(R"(\+ News server took (<[^>\s]+>))");
  for (std::sregex_iterator it(log.begin(), log.end(), taken), end; it != end; ++it) ids.push_back((*it)[1]);
  return ids;
}

TEST_F(LiveNewsTest, NewsRepliesArePostedToTheNewsServerOverNntp) {
  WriteConfig("HandOff=Unix\nBoardDomain=tessary.test\nNewsServer=nntp://127.0.0.1:" + std::to_string(inn.port()) +
              "\n");
  // The news program would fail if it ran: the server is reached directly.
  std::string packet = FirstBlock("TESTBBS") +
                       Reply(ReplyHeaderFields(' ', "1", "ALL", "Over NNTP", ""), "Posted directly.\xE3.dot\xE3") +
                       Reply(ReplyHeaderFields(' ', "3", "ALL", "Nobody carries this", ""), "Lost?\xE3") +
                       Reply(ReplyHeaderFields('*', "0", "ALL", "Mail", ""), "To: " + std::string(kBob) + "\xE3Hi.\xE3");
  ZipArchive(dir / "hold/TESTBBS.REP", {{"TESTBBS.MSG", packet}}, dir / "stage");
  ProcessResult r = RunDoor("uq");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> posted = PostedIds(Log());
  ASSERT_EQ(posted.size(), 1u) << Log();
  std::optional<StoredMessage> news = Article(posted[0]);
  ASSERT_TRUE(news.has_value()) << posted[0];
  EXPECT_TRUE(HasLine(*news, "Newsgroups: " + std::string(kGroup)));
  EXPECT_TRUE(HasLine(*news, "Subject: Over NNTP"));
  EXPECT_EQ(news->body, "Posted directly.\n.dot\n");
  // The group the server does not carry: its refusal is kept with its words.
  std::vector<std::string> kept = Refused();
  ASSERT_EQ(kept.size(), 1u) << Log();
  EXPECT_NE(kept[0].find("Nobody carries this"), std::string::npos);
  EXPECT_NE(Log().find("News server did not take <"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("RNews.Exe"), std::string::npos) << Log();
  EXPECT_EQ(TakenIds().size(), 1u) << "the mail reply goes to the MTA";
}

}  // namespace
