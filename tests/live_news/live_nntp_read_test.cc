// The same articles in a private INN, read once from INN's spool directory
// and once over NNTP from the same server: the downloads, the pointers and the
// join files come out byte for byte the same.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "live_news/news_poster.h"
#include "live_news/private_news_server.h"
#include "source/news_fixture.h"

namespace {

constexpr const char* kGroups[] = {"tessary.test", "tessary.misc"};

class LiveNntpReadTest : public NewsDownloadTest {
 protected:
  void SetUp() override {
    NewsDownloadTest::SetUp();
    std::string missing = PrivateNewsServer::MissingPiece();
    if (!missing.empty()) GTEST_SKIP() << "LIVE INN TEST SKIPPED: " << missing;
    // The spool as INN writes it when it keeps articles as they are read, or
    // in Debian's wire format.
    if (!WireFormat()) inn.StoreNativeFormat();
    std::string why;
    ASSERT_TRUE(inn.Start(&why)) << why;
    for (const char* group : kGroups) ASSERT_TRUE(inn.NewGroup(group)) << group;
    std::vector<std::string> articles;
    for (int n = 1; n <= 6; ++n) articles.push_back(TestArticle(kGroups[0], "Test article " + std::to_string(n), n * 3));
    // One split into parts, one past the 64 KiB a piece of text is read in,
    // one with lines that the protocol stuffs, one with 8-bit bytes.
    articles.push_back(TestArticle(kGroups[0], "Long one", 200));
    articles.push_back(TestArticle(kGroups[1], "Big one", 1200));
    articles.push_back("From: bob@tessary.test\nNewsgroups: tessary.misc\nSubject: Dots\n\n.one dot\n..two dots\n. \nend\n");
    articles.push_back("From: bob@tessary.test\nNewsgroups: tessary.misc\nSubject: Caf\xC3\xA9\n\nd\xC3\xA9j\xC3\xA0 vu\n");
    for (int n = 1; n <= 3; ++n) articles.push_back(TestArticle(kGroups[1], "Misc " + std::to_string(n), 2));
    ASSERT_TRUE(PostArticles(inn.port(), articles, &why)) << why;
  }

  void FromSpool() {
    WriteFile(board.ForumsFile(),
              "DEFAULT /dir=" + inn.articles() + "\n" + kGroups[0] + "\n" + kGroups[1] + " /qn=misc\n");
  }
  void FromServer(const std::string& extra) {
    ForumsFromServer({"FORUM /dir=nntp:", kGroups[0], std::string(kGroups[1]) + " /qn=misc"});
    Configure("NewsServer=nntp://127.0.0.1:" + std::to_string(inn.port()) + "\n" + extra);
  }

  virtual bool WireFormat() const { return false; }

  PrivateNewsServer inn;
};

struct LiveCase {
  const char* name;
  std::string key;
  std::string join;
  std::string config;
  /// INN keeps its spool in wire format (CR LF, dot-stuffed, a final "."),
  /// which the downloads undo as they read the spool.
  bool wire = false;
};

void PrintTo(const LiveCase& c, std::ostream* os) { *os << c.name; }

class LiveSameTest : public LiveNntpReadTest, public ::testing::WithParamInterface<LiveCase> {
 protected:
  bool WireFormat() const override { return GetParam().wire; }
};

TEST_P(LiveSameTest, TheSpoolAndTheServerGiveTheSameDownload) {
  const LiveCase& c = GetParam();
  board.WriteJoin(c.join);
  FromSpool();
  Configure(c.config);
  std::map<std::string, std::string> spool = Files(Download(c.key, "spool"));
  const std::string spool_join = Join();
  ASSERT_NE(spool_join, c.join) << "the spool run moved no pointer: " << last_log;
  std::string all;
  for (const auto& [name, bytes] : spool) all += bytes;
  ASSERT_NE(all.find("Line 2 of Test article"), std::string::npos) << "INN's articles are not in the download";

  board.WriteJoin(c.join);
  FromServer(c.config);
  std::map<std::string, std::string> server = Files(Download(c.key, "server"));
  EXPECT_EQ(last_log.find("! "), std::string::npos) << last_log;
  EXPECT_EQ(Join(), spool_join);
  ASSERT_EQ(server.size(), spool.size());
  for (const auto& [name, bytes] : spool) {
    EXPECT_TRUE(server[name] == bytes) << name << " differs";
  }
}

const LiveCase kLiveCases[] = {
    {"QWK packet", "D", "tessary.test 0\ntessary.misc 0\n", ""},
    {"QWK packet over three connections", "D", "tessary.test 0\ntessary.misc 0\n", "NewsConnections=3\n"},
    {"QWK packet above a pointer within the limits", "D", "tessary.test 2\ntessary.misc 1\n", "MaxMsgsPer=3\n"},
    {"stale pointer", "D", "tessary.test 99\ntessary.misc 0\n", ""},
    {"QWK packet from a wire-format spool", "D", "tessary.test 0\ntessary.misc 0\n", "", true},
    {"text", "T", "tessary.test 0\ntessary.misc 0\n", ""},
    {"rnews", "R", "tessary.test 0\ntessary.misc 0\n", ""},
    {"text from a wire-format spool", "T", "tessary.test 0\ntessary.misc 0\n", "", true},
    {"rnews from a wire-format spool", "R", "tessary.test 0\ntessary.misc 0\n", "", true},
};
INSTANTIATE_TEST_SUITE_P(LiveNntp, LiveSameTest, ::testing::ValuesIn(kLiveCases), ByCaseName());

}  // namespace
