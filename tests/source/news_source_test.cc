// News areas read over NNTP from a scripted server on 127.0.0.1, by the real
// door: the same articles give the same downloads as from the spool, and a
// server that fails ends its area's scan without moving its pointer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "source/news_fixture.h"
#include "qwk/packet_check.h"

namespace {

std::string ServerLine(uint16_t port, const char* scheme = "nntp") {
  return "NewsServer=" + std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + "\n";
}

struct SameCase {
  const char* name;
  std::string key;
};

void PrintTo(const SameCase& c, std::ostream* os) { *os << c.name; }

class SameDownloadTest : public NewsDownloadTest, public ::testing::WithParamInterface<SameCase> {};

TEST_P(SameDownloadTest, TheSameArticlesGiveTheSameDownloadFromTheSpoolAndFromTheServer) {
  const std::string key = GetParam().key;
  // A line that begins with a dot and a CR LF of its own travel as the
  // protocol stuffs them, and come back as they are stored.
  board.PutMessage("comp.foo", "4", "From: ann@test.example (Ann)\nSubject: Dots\n\n.leading dot\n..two\n.\nend\r\n");
  std::map<std::string, std::string> spool = Files(Download(key, "spool"));
  const std::string spool_join = Join();
  board.WriteJoin(join_before);

  ScriptedNewsOptions options;
  options.groups = SpoolArticles();
  ScriptedNewsServer server(options);
  Configure(ServerLine(server.Port()) + "NewsPipeline=4\nNewsConnections=2\n");
  ForumsFromServer({"FORUM /dir=nntp:", "comp.foo", "local.chat /qn=chat"});
  std::map<std::string, std::string> news = Files(Download(key, "from-server"));

  ASSERT_FALSE(spool.empty());
  EXPECT_EQ(news, spool) << last_log;
  EXPECT_EQ(Join(), spool_join);
  EXPECT_EQ(last_log.find("! "), std::string::npos) << last_log;
  // Several articles were asked for before the first came back, over two
  // connections.
  EXPECT_GT(server.MostInFlight(), 1);
  EXPECT_LE(server.MostInFlight(), 4);
  EXPECT_EQ(server.Connections(), 2);
}

const SameCase kSameCases[] = {{"QWK packet", "D"}, {"text", "T"}, {"rnews", "R"}};
INSTANTIATE_TEST_SUITE_P(News, SameDownloadTest, ::testing::ValuesIn(kSameCases), ByCaseName());

TEST_F(NewsDownloadTest, AServerWithoutListgroupIsListedThroughItsOverview) {
  ScriptedNewsOptions options;
  options.groups = SpoolArticles();
  options.no_listgroup = true;
  ScriptedNewsServer server(options);
  Configure(ServerLine(server.Port()));
  ForumsFromServer({"comp.foo /dir=nntp:", "local.chat /qn=chat"});
  Download("D", "over");
  EXPECT_EQ(Join(), "comp.foo 3\nlocal.chat 2\n") << last_log;
  bool over = false;
  for (const std::string& command : server.Commands()) over = over || command == "OVER 1-";
  EXPECT_TRUE(over);
}

// One fault of the server, the pointer of its area after the run, and what
// the caller and the log are told.
struct FaultCase {
  const char* name;
  void (*arrange)(ScriptedNewsOptions& options);
  std::string extra_config;
  std::string join;
  std::string told;
  bool tls = false;
  std::string alt_name = "IP:127.0.0.1";
  bool trust_test_ca = true;
  /// The caller is shown the line too (a passed-over article is only logged).
  bool on_screen = true;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class NewsFaultTest : public NewsDownloadTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(NewsFaultTest, AFailingServerEndsItsAreaAndLeavesItsPointer) {
  const FaultCase& c = GetParam();
  ScriptedNewsOptions options;
  options.groups = SpoolArticles();
  std::string config;
  if (c.tls) {
    if (!MakeCertificates(dir.path(), c.alt_name)) GTEST_SKIP() << "NO OPENSSL PROGRAM: the TLS cases cannot run";
    options.cert_file = dir / "server.pem";
    options.key_file = dir / "server.key";
    if (c.trust_test_ca) config += "NewsTrust=" + (dir / "ca.pem") + "\n";
  }
  c.arrange(options);
  std::unique_ptr<ScriptedNewsServer> server;
  uint16_t port = ClosedLoopbackPort();
  if (std::string(c.name) != "server down") {
    server = std::make_unique<ScriptedNewsServer>(options);
    port = server->Port();
  }
  if (!options.user.empty()) {
    WriteFile(dir / "news.auth", "joe\nwrong\n");
    chmod((dir / "news.auth").c_str(), 0600);
    config += "NewsCredentials=" + (dir / "news.auth") + "\n";
  }
  Configure(ServerLine(port, c.tls && !options.starttls ? "nntps" : "nntp") + config + c.extra_config);
  // comp.foo from the server, local.chat from the spool.
  ForumsFromServer({"comp.foo /dir=nntp:", "local.chat /qn=chat"});
  Download("D", "fault");
  EXPECT_EQ(Join(), c.join) << last_log;
  EXPECT_NE(last_log.find(c.told), std::string::npos) << last_log;
  if (c.on_screen) {
    EXPECT_NE(last_screen.find(c.told), std::string::npos) << last_screen;
  }
  EXPECT_EQ(last_log.find("wrong"), std::string::npos) << "the password reached the log";
}

const FaultCase kFaultCases[] = {
    {"server down", [](ScriptedNewsOptions&) {}, "", "comp.foo 1\nlocal.chat 2\n", "Connection refused"},
    {"connection closed mid-article", [](ScriptedNewsOptions& o) { o.close_inside = 3; }, "",
     "comp.foo 2\nlocal.chat 2\n", "the server closed the connection inside a block (comp.foo)"},
    {"slow server past the bound", [](ScriptedNewsOptions& o) { o.listgroup_delay_ms = 4000; }, "NewsTimeout=1\n",
     "comp.foo 1\nlocal.chat 2\n", "no answer from the server within 1 s"},
    {"authentication refused",
     [](ScriptedNewsOptions& o) {
       o.user = "joe";
       o.password = "right";
     },
     "", "comp.foo 1\nlocal.chat 2\n", "the server refused the door's login: 481"},
    {"answers that are no NNTP", [](ScriptedNewsOptions& o) { o.garbage = true; }, "", "comp.foo 1\nlocal.chat 2\n",
     "the server's answer is not NNTP"},
    {"article deleted between LISTGROUP and ARTICLE", [](ScriptedNewsOptions& o) { o.gone = {2}; }, "",
     "comp.foo 3\nlocal.chat 2\n", "! Message 2 is gone from comp.foo", false, "IP:127.0.0.1", true, false},
    {"no such group", [](ScriptedNewsOptions& o) { o.groups.erase("comp.foo"); }, "", "comp.foo 1\nlocal.chat 2\n",
     "no such newsgroup (comp.foo)"},
    {"TLS certificate for another name", [](ScriptedNewsOptions&) {}, "", "comp.foo 1\nlocal.chat 2\n",
     "the server's certificate does not pass", true, "DNS:other.example"},
    {"TLS certificate from an authority the system does not know", [](ScriptedNewsOptions&) {}, "",
     "comp.foo 1\nlocal.chat 2\n", "the server's certificate does not pass", true, "IP:127.0.0.1", false},
};
INSTANTIATE_TEST_SUITE_P(News, NewsFaultTest, ::testing::ValuesIn(kFaultCases), ByCaseName());

// A certificate the door can check carries the articles, with the password
// sent only inside TLS.
struct TlsCase {
  const char* name;
  bool starttls;
};

void PrintTo(const TlsCase& c, std::ostream* os) { *os << c.name; }

class NewsTlsTest : public NewsDownloadTest, public ::testing::WithParamInterface<TlsCase> {};

TEST_P(NewsTlsTest, ATrustedCertificateCarriesTheArticles) {
  if (!MakeCertificates(dir.path(), "IP:127.0.0.1")) GTEST_SKIP() << "NO OPENSSL PROGRAM: the TLS cases cannot run";
  ScriptedNewsOptions options;
  options.groups = SpoolArticles();
  options.cert_file = dir / "server.pem";
  options.key_file = dir / "server.key";
  options.starttls = GetParam().starttls;
  options.user = "joe";
  options.password = "s3cret";
  ScriptedNewsServer server(options);
  WriteFile(dir / "news.auth", "joe\ns3cret\n");
  chmod((dir / "news.auth").c_str(), 0600);
  Configure(ServerLine(server.Port(), GetParam().starttls ? "nntp" : "nntps") + "NewsTrust=" + (dir / "ca.pem") +
            "\nNewsCredentials=" + (dir / "news.auth") + "\n");
  ForumsFromServer({"comp.foo /dir=nntp:", "local.chat /qn=chat"});
  Download("D", "tls");
  EXPECT_EQ(Join(), "comp.foo 3\nlocal.chat 2\n") << last_log;
  EXPECT_EQ(last_log.find("s3cret"), std::string::npos);
  std::vector<std::string> commands = server.Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "AUTHINFO PASS s3cret"), commands.end());
  if (GetParam().starttls) {
    auto starttls = std::find(commands.begin(), commands.end(), "STARTTLS");
    auto user = std::find(commands.begin(), commands.end(), "AUTHINFO USER joe");
    EXPECT_LT(starttls, user) << "the password went out before TLS";
  }
}

const TlsCase kTlsCases[] = {{"nntps", false}, {"STARTTLS", true}};
INSTANTIATE_TEST_SUITE_P(News, NewsTlsTest, ::testing::ValuesIn(kTlsCases), ByCaseName());

TEST_F(NewsDownloadTest, ACredentialsFileOthersCanReadIsNotUsed) {
  ScriptedNewsOptions options;
  options.groups = SpoolArticles();
  options.user = "joe";
  options.password = "s3cret";
  ScriptedNewsServer server(options);
  WriteFile(dir / "news.auth", "joe\ns3cret\n");
  chmod((dir / "news.auth").c_str(), 0644);
  Configure(ServerLine(server.Port()) + "NewsCredentials=" + (dir / "news.auth") + "\n");
  ForumsFromServer({"comp.foo /dir=nntp:", "local.chat /qn=chat"});
  Download("D", "open");
  EXPECT_EQ(Join(), "comp.foo 1\nlocal.chat 2\n");
  EXPECT_NE(last_log.find("can be read or changed by others than its owner"), std::string::npos) << last_log;
  for (const std::string& command : server.Commands()) EXPECT_EQ(command.find("s3cret"), std::string::npos);
}

TEST_F(NewsDownloadTest, APasswordInAServerLineNeverReachesTheLog) {
  Configure("NewsServer=nntp://joe:s3cret@127.0.0.1:119\nNewsServr=nntp://joe:s3cret@127.0.0.1:119\n");
  ForumsFromServer({"comp.foo /dir=nntp:", "local.chat /qn=chat"});
  Download("D", "secret");
  EXPECT_EQ(last_log.find("s3cret"), std::string::npos) << last_log;
  EXPECT_NE(last_log.find("NewsServr=nntp://***@127.0.0.1:119"), std::string::npos) << last_log;
  EXPECT_NE(last_log.find("NewsServer must not hold a user name or password"), std::string::npos) << last_log;
  EXPECT_EQ(Join(), "comp.foo 1\nlocal.chat 2\n");
}

}  // namespace
