/*
 * Prepares a real innd and two local mailboxes for one test at a time, runs the door against them
 * and reads back what arrived. SetUp checks the machine, takes a machine-wide lock, starts the
 * server if none answers, then readies groups, mailboxes and board settings; TearDown clears the
 * mailboxes and stops a server started here, but only while it holds the lock. A test takes
 * Message-IDs from the door's log and looks up the article or mail with them. Both lookups end in
 * one splitter that gives header lines and body.
 */
#include "live_news/live_news_fixture.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/dos_env.h"

namespace {

constexpr char kNewsBin[] = "/usr/lib/news/bin";
constexpr int kLockWaitSeconds = 240;
constexpr char kPidFile[] = "/run/news/innd.pid";
constexpr int kServerWaitSeconds = 30;
constexpr int kMailWaitSeconds = 30;

std::string NewsProgram(const std::string& name) { return std::string(kNewsBin) + "/" + name; }

ProcessResult RunTool(const std::vector<std::string>& argv, int timeout_s = 20) {
  return RunProgram(argv, "/", {}, "", timeout_s);
}

// As the news user, the way INN's own start script runs its programs.
ProcessResult RunAsNews(const std::string& command, int timeout_s = 20) {
  return RunTool({"/usr/sbin/runuser", "-u", "news", "--", "/bin/sh", "-c", command}, timeout_s);
}

// ctlinnd gives up after 5 seconds, before the outer limit of 10, so a silent server yields its
// exit code and not a killed tool.
bool ServerAnswers() { return RunTool({NewsProgram("ctlinnd"), "-t", "5", "mode"}, 10).exit_code == 0; }

// The check runs before the clock is looked at, so it is tried at least once. A running check is
// not cut short: one that takes seconds can carry the wait past its limit.
template <typename Check>
bool WaitFor(int seconds, Check check) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!check()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

// Why the live tests cannot run here, or "" when they can.
std::string MissingPiece() {
  if (geteuid() != 0) return "not running as root (innd is started as the news user, mailboxes are read)";
  for (const std::string& path : {NewsProgram("innd"), NewsProgram("ctlinnd"), NewsProgram("sm"),
                                  NewsProgram("grephistory"), std::string("/usr/bin/inews"),
                                  std::string("/usr/sbin/sendmail"), std::string("/usr/sbin/runuser")}) {
    if (access(path.c_str(), X_OK) != 0) return path + " is not installed (scripts/need-news.sh installs inn2 and exim4)";
  }
  for (const char* user : {LiveNewsTest::kBob, LiveNewsTest::kCarol, "news"}) {
    if (getpwnam(user) == nullptr) return std::string("no local user ") + user + " (scripts/need-news.sh makes it)";
  }
  return "";
}

// Header and body part at the first empty line, so LF line ends are required. "A: 1\n b\n\nx\n"
// gives the one header entry "A: 1\n b", fold kept, and the body "x\n"; without an empty line
// everything is header.
StoredMessage SplitMessage(const std::string& text) {
  StoredMessage m;
  std::size_t end = text.find("\n\n");
  std::string head = text.substr(0, end == std::string::npos ? text.size() : end + 1);
  m.body = end == std::string::npos ? "" : text.substr(end + 2);
  std::istringstream lines(head);
  std::string line;
  while (std::getline(lines, line)) {
    if (!m.header.empty() && (line.starts_with(" ") || line.starts_with("\t"))) {
      m.header.back() += "\n" + line;
    } else {
      m.header.push_back(line);
    }
  }
  return m;
}

}  // namespace

bool HasLine(const StoredMessage& message, const std::string& line) {
  for (const std::string& have : message.header) {
    if (have == line) return true;
  }
  return false;
}

std::string HeaderValue(const StoredMessage& message, const std::string& name) {
  for (const std::string& have : message.header) {
    // The size test admits only lines long enough for the name, colon and blank. Names are matched
    // by case, and an empty value looks the same as a missing header.
    if (have.size() > name.size() + 1 && have.compare(0, name.size() + 2, name + ": ") == 0) {
      return have.substr(name.size() + 2);
    }
  }
  return "";
}

void LiveNewsTest::SetUp() {
  DoorTest::SetUp();
  // Saved ahead of the skips, because TearDown runs after a skipped SetUp too and restores it.
  saved_path_ = DosGetEnv("PATH").value_or("/usr/bin:/bin");
  std::string missing = MissingPiece();
  if (!missing.empty()) {
    GTEST_SKIP() << "LIVE INN/MTA TEST SKIPPED: " << missing;
  }
  ASSERT_TRUE(lock_.Acquire(kLockWaitSeconds))
      << "another live news test held " << lock_.path() << " for " << kLockWaitSeconds << " s";

  if (!ServerAnswers()) {
    // A server still shutting down (its pid file not yet gone) would take the
    // new one's connections and drop them.
    WaitFor(kServerWaitSeconds, [] { return !std::filesystem::exists(kPidFile); });
    std::filesystem::create_directories("/run/news");
    // MissingPiece has already found this user, so the lookup is expected to succeed. innd runs as
    // news and keeps its pid file in this directory, so news must own it.
    struct passwd* news = getpwnam("news");
    ASSERT_EQ(chown("/run/news", news->pw_uid, news->pw_gid), 0);
    // The daemon outlives the command that starts it; with inherited output it would hold the
    // captured pipes open.
    ProcessResult started = RunAsNews("exec " + NewsProgram("innd") + " </dev/null >/dev/null 2>&1");
    if (started.exit_code != 0 || !WaitFor(kServerWaitSeconds, ServerAnswers)) {
      GTEST_SKIP() << "LIVE INN/MTA TEST SKIPPED: innd did not start (exit " << started.exit_code
                   << "; see /var/log/news/news.err and /etc/news/inn.conf: domain, pathhost, bindaddress)";
    }
    // Set only for a server started here, so that TearDown leaves alone one that was already
    // running.
    started_innd_ = true;
  }
  for (const char* group : {kGroup, kOtherGroup}) {
    ProcessResult made = RunTool({NewsProgram("ctlinnd"), "-t", "10", "newgroup", group, "y", "tessary"});
    ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
  }
  // The one group of the board that the server does not carry.
  RunTool({NewsProgram("ctlinnd"), "-t", "10", "rmgroup", kUncarriedGroup});
  for (const char* user : {kBob, kCarol}) std::filesystem::remove(std::string("/var/mail/") + user);

  board.WriteStatic("%A@tessary.test (%W)");
  // The order matters: packets name these groups as conferences 1, 2 and 3.
  board.WriteForums({kGroup, kOtherGroup, kUncarriedGroup});
  board.WriteJoin(std::string(kGroup) + " 0\n" + kOtherGroup + " 0\n" + kUncarriedGroup + " 0\n");
  WriteConfig("HandOff=Unix\nBoardDomain=tessary.test\n");
}

void LiveNewsTest::TearDown() {
  // Without the lock the mailboxes and the server may be in use by another test. It is released
  // only after the wait for the pid file to go, so the next SetUp does not meet a server on its
  // way down.
  if (lock_.held()) {
    for (const char* user : {kBob, kCarol}) std::filesystem::remove(std::string("/var/mail/") + user);
    if (started_innd_) {
      ProcessResult stopped = RunTool({NewsProgram("ctlinnd"), "-t", "20", "shutdown", "tessary tests done"}, 30);
      EXPECT_EQ(stopped.exit_code, 0) << stopped.out << stopped.err;
      // The next test may start its own server on the same port.
      EXPECT_TRUE(WaitFor(kServerWaitSeconds, [] { return !std::filesystem::exists(kPidFile); }));
    }
    lock_.Release();
  }
  DosSetEnv("PATH", saved_path_);
  DosSetEnv("COMSPEC", std::nullopt);
  // The in-process import names its child error file, in this test's directory.
  DosSetEnv("TESSARY_ERRORS", std::nullopt);
  DoorTest::TearDown();
}

ProcessResult LiveNewsTest::RunDoor(const std::string& keys) {
  // The shipped wrappers stand first, ahead of INN's rnews and any rmail.
  std::string path = std::string(TESSARY_SOURCE_DIR) + "/batch/unix:" + TESSARY_SOURCE_DIR + "/batch:/usr/sbin:/usr/bin:/sbin:/bin";
  return RunProgram({TESSARY_BINARY, "/UJOE", "Joe"}, dir.path(), {"FOSSIL", "COMSPEC", "NNTPSERVER", "TESSARY_RMAIL_VERIFY=1", "PATH=" + path},
                    keys, 120);
}

std::vector<std::string> LiveNewsTest::TakenIds() const {
  std::vector<std::string> ids;
  // For "+ RNews.Exe took <a@b>" the second group is "<a@b>", brackets included, the form the
  // lookups use. Refusals start with "!" and do not match.
  static const std::regex taken(R"(\+ R(News|Mail)\.Exe took (<[^>\s]+>))");
  std::string log = Log();
  for (std::sregex_iterator it(log.begin(), log.end(), taken), end; it != end; ++it) ids.push_back((*it)[2]);
  return ids;
}

// INN finds an article in two steps: grephistory turns the Message-ID into a storage token, and sm
// prints the article for that token. The newline after the token is cut off in between.
std::optional<StoredMessage> LiveNewsTest::Article(const std::string& message_id) const {
  ProcessResult token = RunTool({NewsProgram("grephistory"), message_id});
  if (token.exit_code != 0) return std::nullopt;
  std::string t = token.out.substr(0, token.out.find('\n'));
  ProcessResult article = RunTool({NewsProgram("sm"), t});
  if (article.exit_code != 0) return std::nullopt;
  return SplitMessage(article.out);
}

std::optional<StoredMessage> LiveNewsTest::Mail(const std::string& user, const std::string& message_id) const {
  std::string box = "/var/mail/" + user;
  std::string wanted = "\nMessage-ID: " + message_id + "\n";
  // Exim delivers in a process of its own, after sendmail has returned.
  if (!WaitFor(kMailWaitSeconds, [&] { return ReadFile(box).value_or("").find(wanted) != std::string::npos; })) {
    return std::nullopt;
  }
  std::string text = ReadFile(box).value_or("");
  std::size_t at = text.find(wanted);
  // The message starts after the last "\nFrom " before the id, or at 0 for the first in the box.
  // At its other end "x\n\nFrom " is cut to "x\n"; the last message has no follower and keeps its
  // separator.
  std::size_t start = text.rfind("\nFrom ", at);
  start = start == std::string::npos ? 0 : start + 1;
  std::size_t next = text.find("\n\nFrom ", at);
  // Exim's mailbox delivery ends each message with one empty line.
  std::string message = text.substr(start, next == std::string::npos ? std::string::npos : next + 1 - start);
  message = message.substr(message.find('\n') + 1);  // the mailbox's own "From " line
  return SplitMessage(message);
}

std::vector<std::string> LiveNewsTest::Refused() const {
  std::vector<std::string> kept;
  for (const std::string& name : ListDir(dir / "tmp/Refused")) kept.push_back(ReadFile(dir / ("tmp/Refused/" + name)).value_or(""));
  return kept;
}
