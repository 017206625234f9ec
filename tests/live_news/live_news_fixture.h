// Replies handed to the real news server and MTA of this machine: Debian's INN
// (innd on 127.0.0.1) and Exim, through the wrappers shipped in batch/. The
// tests skip, saying why, when they cannot run (not root, not installed: see
// scripts/need-news.sh).
#pragma once

#include <optional>
#include <string>
#include <vector>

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

 public:
  /// The board's newsgroups that INN carries, and one it does not.
  static constexpr const char* kGroup = "tessary.test";
  static constexpr const char* kOtherGroup = "tessary.misc";
  static constexpr const char* kUncarriedGroup = "tessary.gone";
  /// Local users that receive the test mail (made by scripts/need-news.sh).
  static constexpr const char* kBob = "tsbob";
  static constexpr const char* kCarol = "tscarol";

 private:
  std::string saved_path_;
  // The one news server and the test mailboxes are taken in turn.
  MachineLock lock_{"/tmp/tessary-live-news.lock"};
  bool started_innd_ = false;
};

/// True when the header holds this exact line.
bool HasLine(const StoredMessage& message, const std::string& line);
/// The value of the first header line with this name ("" when none).
std::string HeaderValue(const StoredMessage& message, const std::string& name);
