/*
 * Gives each test its own INN server and Exim mail system, runs the door against them and reads
 * back what arrived. SetUp starts both servers before writing the board's files, and
 * ServerEnvironment passes their settings to the door's child programs. The Message-IDs that
 * TakenIds finds in the log are the keys for looking up articles and mail, while Refused returns
 * the replies that were kept. TearDown stops the servers and clears the environment that
 * in-process tests change.
 */
#include "live_news/live_news_fixture.h"

#include <unistd.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/dos_env.h"

namespace {

constexpr int kMailWaitSeconds = 30;

// Polls every 200 ms. The deadline is tested only after a failed check, so check runs at least
// once and a condition that already holds costs no sleep.
template <typename Check>
bool WaitFor(int seconds, Check check) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!check()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

// Splits at the first empty line: "A: 1\n\nHi\n" gives the header "A: 1" and the body "Hi\n".
// Without an empty line everything is header. A folded line joins the entry before it with its
// newline kept, so HasLine must be given the whole folded text.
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

// Names match case-sensitively, and an empty value looks the same as a missing header.
std::string HeaderValue(const StoredMessage& message, const std::string& name) {
  for (const std::string& have : message.header) {
    if (have.size() > name.size() + 1 && have.compare(0, name.size() + 2, name + ": ") == 0) {
      return have.substr(name.size() + 2);
    }
  }
  return "";
}

void LiveNewsTest::SetUp() {
  DoorTest::SetUp();
  // Saved before the skip below, because googletest calls TearDown even for a skipped test and it
  // writes this value back to PATH.
  saved_path_ = DosGetEnv("PATH").value_or("/usr/bin:/bin");
  std::string missing = PrivateNewsServer::MissingPiece();
  if (missing.empty()) missing = PrivateMailSystem::MissingPiece();
  if (!missing.empty()) {
    GTEST_SKIP() << "LIVE INN/MTA TEST SKIPPED: " << missing;
  }
  std::string why;
  ASSERT_TRUE(inn.Start(&why)) << why;
  ASSERT_TRUE(mta.Start({kBob, kCarol}, &why)) << why;
  // The one group of the board that the server does not carry is left out.
  for (const char* group : {kGroup, kOtherGroup}) ASSERT_TRUE(inn.NewGroup(group)) << group;

  board.WriteStatic("%A@tessary.test (%W)");
  // The order sets the conference numbers that replies use: 1 is kGroup, 2 is kOtherGroup and 3 is
  // the group that INN refuses.
  board.WriteForums({kGroup, kOtherGroup, kUncarriedGroup});
  board.WriteJoin(std::string(kGroup) + " 0\n" + kOtherGroup + " 0\n" + kUncarriedGroup + " 0\n");
  WriteConfig("HandOff=Unix\nBoardDomain=tessary.test\n");
}

void LiveNewsTest::TearDown() {
  inn.Stop();
  mta.Stop();
  DosSetEnv("PATH", saved_path_);
  DosSetEnv("COMSPEC", std::nullopt);
  // The servers are already stopped here, so their Environment lists must still name the same
  // variables.
  for (const std::string& setting : ServerEnvironment()) DosSetEnv(setting.substr(0, setting.find('=')), std::nullopt);
  // The in-process import names its child error file, in this test's directory.
  DosSetEnv("TESSARY_ERRORS", std::nullopt);
  DoorTest::TearDown();
}

std::vector<std::string> LiveNewsTest::ServerEnvironment() const {
  std::vector<std::string> env = inn.Environment();
  for (const std::string& setting : mta.Environment()) env.push_back(setting);
  return env;
}

ProcessResult LiveNewsTest::RunDoor(const std::string& keys) {
  // The shipped wrappers stand first, ahead of INN's rnews and any rmail.
  std::string path = std::string(TESSARY_SOURCE_DIR) + "/batch/unix:" + TESSARY_SOURCE_DIR + "/batch:/usr/sbin:/usr/bin:/sbin:/bin";
  if (!first_on_path.empty()) path = first_on_path + ":" + path;
  // The mail wrapper checks each recipient with the MTA unless told not to.
  std::vector<std::string> env = {"FOSSIL", "COMSPEC", "TESSARY_RMAIL_VERIFY", "PATH=" + path};
  for (const std::string& setting : ServerEnvironment()) env.push_back(setting);
  return RunProgram({TESSARY_BINARY, "/UJOE", "Joe"}, dir.path(), env, keys, 120);
}

std::vector<std::string> LiveNewsTest::TakenIds() const {
  std::vector<std::string> ids;
  static const std::regex taken(R"(\+ R(News|Mail)\.Exe took (<[^>\s]+>))");
  // The second group keeps the angle brackets, which the Message-ID lookups need. Replies posted
  // directly over NNTP are logged in other words and do not match.
  std::string log = Log();
  for (std::sregex_iterator it(log.begin(), log.end(), taken), end; it != end; ++it) ids.push_back((*it)[2]);
  return ids;
}

std::optional<StoredMessage> LiveNewsTest::Article(const std::string& message_id) const {
  std::string article = inn.StoredArticle(message_id);
  if (article.empty()) return std::nullopt;
  return SplitMessage(article);
}

std::optional<StoredMessage> LiveNewsTest::Mail(const std::string& user, const std::string& message_id) const {
  std::string box = mta.Mailbox(user);
  std::string wanted = "\nMessage-ID: " + message_id + "\n";
  // Exim delivers in a process of its own, after sendmail has returned.
  if (!WaitFor(kMailWaitSeconds, [&] { return ReadFile(box).value_or("").find(wanted) != std::string::npos; })) {
    return std::nullopt;
  }
  std::string text = ReadFile(box).value_or("");
  std::size_t at = text.find(wanted);
  // Finds the mailbox separator before the match; a "From:" header cannot match because of its
  // colon. With no separator found, the message is the first in the box and starts at 0.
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
  // An unreadable file still adds an empty entry, so the size matches the number of files listed.
  for (const std::string& name : ListDir(dir / "tmp/Refused")) kept.push_back(ReadFile(dir / ("tmp/Refused/" + name)).value_or(""));
  return kept;
}
