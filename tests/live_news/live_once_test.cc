// The door binary killed in the hand-off of a reply to the test's own INN or
// Exim, then the same packet uploaded again: the news reply is in INN once,
// under the Message-ID made from the reply, and the mail is in the mailbox at
// most once, or kept for the sysop.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "faults/fault_fixture.h"
#include "live_news/live_news_fixture.h"
#include "reply_e2e/reply_e2e_fixture.h"

namespace {

struct LiveKillCase {
  const char* name;
  bool news;
  bool delivered_first;  // the wrapper hands the reply on before the door is killed
};

// A wrapper in front of the shipped one: with the mark file there it kills the
// door (once) before or after the shipped wrapper ran.
std::string KillingWrapper(const std::string& shipped, const std::string& marks) {
  return DoorPidFunction() +
         "m='" + marks + "'\n"
         "if [ -e \"$m/before\" ]; then rm -f \"$m/before\"; kill -9 \"$(door_pid)\"; exit 1; fi\n"
         "/bin/sh '" + shipped + "' \"$@\"\n"
         "code=$?\n"
         "if [ -e \"$m/after\" ]; then rm -f \"$m/after\"; kill -9 \"$(door_pid)\"; fi\n"
         "exit $code\n";
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class LiveOnceTest : public LiveNewsTest, public ::testing::WithParamInterface<LiveKillCase> {};

TEST_P(LiveOnceTest, AReplyCutOffInTheHandOffReachesTheServerOnceOrIsKept) {
  const LiveKillCase& c = GetParam();
  first_on_path = dir / "bin";
  WriteScript(dir / "bin/rnews", KillingWrapper(std::string(TESSARY_SOURCE_DIR) + "/batch/unix/rnews", dir / "marks"));
  WriteScript(dir / "bin/rmail", KillingWrapper(std::string(TESSARY_SOURCE_DIR) + "/batch/unix/rmail", dir / "marks"));
  WriteFile(dir / (std::string("marks/") + (c.delivered_first ? "after" : "before")), "");
  const std::string reply =
      c.news ? Reply(ReplyHeaderFields(' ', "1", "ALL", "Once only", ""), "Posted once.\xE3")
             : Reply(ReplyHeaderFields('*', "0", "BOB", "Once only", ""), "To: " + std::string(kBob) + "\xE3Sent once.\xE3");
  ZipArchive(dir / "hold/TESTBBS.REP", {{"TESTBBS.MSG", FirstBlock("TESTBBS") + reply}}, dir / "stage");

  ProcessResult killed = RunDoor("uq");
  ASSERT_EQ(killed.exit_code, 128 + 9) << killed.err << Log();
  ProcessResult again = RunDoor("uq");
  ASSERT_EQ(again.exit_code, 0) << again.err << Log();
  EXPECT_EQ(ListDir(dir / "hold"), std::vector<std::string>{"TESTBBS.RE~"}) << Log();

  if (c.news) {
    std::smatch m;
    const std::string log = Log();
    ASSERT_TRUE(std::regex_search(log, m, std::regex(c.delivered_first
                                                         ? "\\+ Reply posted before: the news server already has (<[^>]+>)"
                                                         : "\\+ RNews\\.Exe took (<[^>]+>)")))
        << log;
    std::optional<StoredMessage> article = Article(m[1]);
    ASSERT_TRUE(article.has_value()) << m[1];
    EXPECT_EQ(article->body, "Posted once.\n");
    // One article in the spool (stored as it travels, with CR LF).
    int stored = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(inn.articles())) {
      stored += entry.is_regular_file() &&
                ReadFile(entry.path().string()).value_or("").find("\nSubject: Once only\r\n") != std::string::npos;
    }
    EXPECT_EQ(stored, 1);
    EXPECT_TRUE(Refused().empty());
  } else {
    const int delivered = Count(ReadFile(mta.Mailbox(kBob)).value_or(""), "\nSubject: Once only\n");
    EXPECT_EQ(delivered, c.delivered_first ? 1 : 0);
    // Marked as being handed over when the door was killed: kept, not sent again.
    ASSERT_EQ(Refused().size(), 1u) << Log();
    EXPECT_NE(Refused()[0].find("Sent once."), std::string::npos);
    EXPECT_NE(Log().find("! Reply found being handed over by an earlier run: it may have been sent already"),
              std::string::npos)
        << Log();
  }
}

const LiveKillCase kLiveKillCases[] = {
    {"news after INN took it", true, true},
    {"news before the wrapper ran", true, false},
    {"mail after Exim took it", false, true},
    {"mail before the wrapper ran", false, false},
};

INSTANTIATE_TEST_SUITE_P(LiveNews, LiveOnceTest, ::testing::ValuesIn(kLiveKillCases), ByCaseName());

}  // namespace
