// The door binary imports replies with HandOff=Unix; the shipped wrappers hand
// them to INN and Exim; the test reads back what the server stored and what the
// mailbox received.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "base/door_exit.h"
#include "base/door_session.h"
#include "live_news/live_news_fixture.h"
#include "platform/dos_env.h"
#include "reply/reply_fixture.h"
#include "reply/text_reply.h"
#include "reply_e2e/reply_e2e_fixture.h"
#include "session/configuration.h"
#include "transfer/reply_receive.h"
#include "waffle/scan_list.h"

namespace {

// The addressee is fixed to "ALL", so a mail reply names its real recipient in a "To:" line at the
// head of its text. The leading :: reaches the two-argument helper in the global namespace, whose
// name this function hides.
std::string Reply(char status, const std::string& conference, const std::string& subject, const std::string& text) {
  return ::Reply(ReplyHeaderFields(status, conference, "ALL", subject, ""), text);
}

const std::vector<std::string> kUnixHeader = {
    "MIME-Version: 1.0",
    "Content-Type: text/plain; charset=UTF-8",
    "Content-Transfer-Encoding: 8bit",
};

// Holds what articles and mail have in common. The id comes from the door's log, so comparing it
// with the stored header shows that the server kept the id the door reported.
void ExpectUnixHeader(const StoredMessage& m, const std::string& message_id) {
  for (const std::string& line : kUnixHeader) EXPECT_TRUE(HasLine(m, line)) << line;
  EXPECT_EQ(HeaderValue(m, "Message-ID"), message_id);
  EXPECT_TRUE(std::regex_match(HeaderValue(m, "Date"),
                               std::regex("[A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} [0-9:]{8} [-+][0-9]{4}")))
      << HeaderValue(m, "Date");
  EXPECT_TRUE(HasLine(m, "From: JOE@tessary.test (Joe)"));
}

TEST_F(LiveNewsTest, AQwkPacketReachesInnAndTheMailboxesIntact) {
  std::string packet = FirstBlock("TESTBBS") +
                       // 25 characters, the whole subject field, ending in a blank.
                       Reply(' ', "1", "Caf\x82 cr\x8Ame br\x96l\x82" "e et th\x82 ", "Ol\xA0 \x9B 5, \x84\x94\x81.\xE3" "Second line.\xE3") +
                       Reply('*', "0", "Lunch \x82t\x82", "To: " + std::string(kBob) + "\xE3" "Bonne journ\x82" "e.\xE3") +
                       Reply('+', "0", "Hi", "To: Carol Smith <" + std::string(kCarol) + "@localhost>\xE3Hello.\xE3\xE3") +
                       Reply(' ', "2", "Second group", "Short.\xE3") +
                       Reply(' ', "3", "Nobody carries this", "Lost?\xE3") +
                       Reply('*', "0", "Two of them", "To: " + std::string(kBob) + " " + kCarol + "\xE3Hi both.\xE3") +
                       Reply('*', "0", "Nobody", "To: tsnobody\xE3Hello?\xE3");
  ZipArchive(dir / "hold/TESTBBS.REP", {{"TESTBBS.MSG", packet}}, dir / "stage");
  ProcessResult r = RunDoor("uq");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> ids = TakenIds();
  ASSERT_EQ(ids.size(), 4u) << Log();

  std::optional<StoredMessage> news = Article(ids[0]);
  ASSERT_TRUE(news.has_value()) << ids[0];
  ExpectUnixHeader(*news, ids[0]);
  EXPECT_TRUE(HasLine(*news, "Newsgroups: tessary.test"));
  EXPECT_TRUE(HasLine(*news, "Subject: =?UTF-8?Q?Caf=C3=A9_cr=C3=A8me_br=C3=BBl=C3=A9e_et_th=C3=A9?="));
  EXPECT_TRUE(HeaderValue(*news, "Path").ends_with("!JOE")) << HeaderValue(*news, "Path");
  EXPECT_EQ(news->body, "Ol\xC3\xA1 \xC2\xA2 5, \xC3\xA4\xC3\xB6\xC3\xBC.\nSecond line.\n");

  std::optional<StoredMessage> bob = Mail(kBob, ids[1]);
  ASSERT_TRUE(bob.has_value()) << ids[1];
  ExpectUnixHeader(*bob, ids[1]);
  // Exim qualifies the bare local name in the header with its own host name.
  EXPECT_TRUE(HeaderValue(*bob, "To").starts_with("tsbob")) << HeaderValue(*bob, "To");
  EXPECT_TRUE(HasLine(*bob, "Subject: =?UTF-8?Q?Lunch_=C3=A9t=C3=A9?="));
  EXPECT_EQ(bob->body, "To: tsbob\nBonne journ\xC3\xA9" "e.\n\n");

  std::optional<StoredMessage> carol = Mail(kCarol, ids[2]);
  ASSERT_TRUE(carol.has_value()) << ids[2];
  ExpectUnixHeader(*carol, ids[2]);
  EXPECT_TRUE(HasLine(*carol, "To: tscarol@localhost"));
  EXPECT_EQ(carol->body, "To: Carol Smith <tscarol@localhost>\nHello.\n\n");

  std::optional<StoredMessage> other = Article(ids[3]);
  ASSERT_TRUE(other.has_value()) << ids[3];
  EXPECT_TRUE(HasLine(*other, "Newsgroups: tessary.misc"));
  EXPECT_EQ(other->body, "Short.\n");

  // Refused by INN (no such group), by the door (two recipients) and by the
  // MTA's address check (no such user): kept, with what the server said.
  EXPECT_NE(Log().find("! RNews.Exe returned 1 ("), std::string::npos) << Log();
  EXPECT_NE(Log().find("! RMail.Exe not run: not one mail address; reply kept as "), std::string::npos) << Log();
  EXPECT_NE(Log().find("! RMail.Exe returned 67 ("), std::string::npos) << Log();
  std::vector<std::string> kept = Refused();
  ASSERT_EQ(kept.size(), 3u);
  std::string all = kept[0] + kept[1] + kept[2];
  EXPECT_NE(all.find("Newsgroups: tessary.gone\nSubject: Nobody carries this\n"), std::string::npos) << all;
  EXPECT_NE(all.find("To: tsbob tscarol\r\n"), std::string::npos) << all;
  EXPECT_NE(all.find("To: tsnobody\nFrom: JOE@tessary.test (Joe)\nSubject: Nobody\n"), std::string::npos) << all;
  // Nothing went to either user a second time.
  EXPECT_EQ(ReadFile(mta.Mailbox(kBob)).value_or("").find("Hi both."), std::string::npos);
}

// The menu imports a text reply only after a text download in the same run;
// the importer runs here in-process, on the board's own configuration, with
// the same interpreter stand-in, wrappers and server.
TEST_F(LiveNewsTest, ATextReplyReachesInnAndOneWithoutGroupIsKept) {
  DosSetEnv("PATH", std::string(TESSARY_SOURCE_DIR) + "/batch/unix:" + TESSARY_SOURCE_DIR + "/batch:/usr/sbin:/usr/bin:/sbin:/bin");
  DosSetEnv("COMSPEC", std::nullopt);
  for (const std::string& setting : ServerEnvironment()) {
    DosSetEnv(setting.substr(0, setting.find('=')), setting.substr(setting.find('=') + 1));
  }
  // The server judges an article by its Date: the door's clock reads today.
  std::time_t now = std::time(nullptr);
  std::tm today{};
  localtime_r(&now, &today);
  clock.SetLocalTime(today);
  Session.UserId = "JOE";
  Session.RealName = "Joe";
  ASSERT_EQ(RunCatchingExit([] {
              ReadConfiguration();
              PrepareWorkDirs();
              BuildScanList();
            }),
            std::nullopt)
      << Log();
  console.type_ahead = false;
  for (const char* text : {"Newsgroups: tessary.misc\r\nSubject: Text \x82t\x82 reply\r\n\r\n"
                           "First line.\r\n\r\nAfter a gap \x84.\r\n\x1A",
                           "No group named.\r\n"}) {
    WriteFile(dir / "tmp/TComp/TESTBBS.TXT", text);
    Session.PacketMode = 1;
    console.Type("n");
    ASSERT_EQ(RunCatchingExit([] { ImportTextReply(); }), std::nullopt) << Log();
  }
  CloseAllStreams();
  std::vector<std::string> ids = TakenIds();
  ASSERT_EQ(ids.size(), 1u) << Log();
  std::optional<StoredMessage> news = Article(ids[0]);
  ASSERT_TRUE(news.has_value()) << ids[0];
  ExpectUnixHeader(*news, ids[0]);
  EXPECT_TRUE(HasLine(*news, "Newsgroups: tessary.misc"));
  EXPECT_TRUE(HasLine(*news, "Subject: =?UTF-8?Q?Text_=C3=A9t=C3=A9_reply?="));
  EXPECT_EQ(news->body, "First line.\n\nAfter a gap \xC3\xA4.\n");

  EXPECT_NE(Log().find("! RNews.Exe not run: no newsgroup named; reply kept as "), std::string::npos) << Log();
  std::vector<std::string> kept = Refused();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0].find("No group named.\r"), std::string::npos) << kept[0];
}

}  // namespace
