// Replies handed to a real news server and MTA through the wrappers shipped in
// batch/unix: Debian's INN and Exim, each test with a server and mail system of
// its own (private configuration, free port of 127.0.0.1), stopped when the
// test ends. The tests skip, saying why, when they cannot run (not root, not
// installed: see scripts/need-news.sh).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "live_news/private_mail_system.h"
#include "live_news/private_news_server.h"
#include "test_support.h"

/// One stored article or delivered mail: its header lines and its text.
struct StoredMessage {
  std::vector<std::string> header;
  std::string body;
};

class LiveNewsTest : public DoorTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Runs the door binary for JOE with a local caller typing these keys.
  ProcessResult RunDoor(const std::string& keys);
  /// Every Message-ID the log says a program took, in order.
  std::vector<std::string> TakenIds() const;
  /// The article INN stores under this Message-ID (LF line ends).
  std::optional<StoredMessage> Article(const std::string& message_id) const;
  /// The mail with this Message-ID in the user's mailbox, waiting for delivery.
  std::optional<StoredMessage> Mail(const std::string& user, const std::string& message_id) const;
  /// The files kept in the Refused directory, by content.
  std::vector<std::string> Refused() const;
  /// What a child program needs to reach this test's server and MTA ("NAME=value").
  std::vector<std::string> ServerEnvironment() const;

  PrivateNewsServer inn;
  PrivateMailSystem mta;
  /// A directory RunDoor's PATH searches before the shipped wrappers, or "".
  std::string first_on_path;

 public:
  /// The board's newsgroups that INN carries, and one it does not.
  static constexpr const char* kGroup = "tessary.test";
  static constexpr const char* kOtherGroup = "tessary.misc";
  static constexpr const char* kUncarriedGroup = "tessary.gone";
  /// Local users that receive the test mail (mailboxes of the private MTA).
  static constexpr const char* kBob = "tsbob";
  static constexpr const char* kCarol = "tscarol";

 private:
  std::string saved_path_;
};

/// True when the header holds this exact line.
bool HasLine(const StoredMessage& message, const std::string& line);
/// The value of the first header line with this name ("" when none).
std::string HeaderValue(const StoredMessage& message, const std::string& name);
