// A reader's side of a conversation with a news server over NNTP (RFC 3977):
// status lines, multi-line blocks (dot-stuffing and CR LF undone), commands
// sent several at a time, TLS and AUTHINFO. Every wait is bounded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net_line.h"

/// Where the news server is: NewsServer=nntp://host[:port] or nntps://host[:port].
struct NewsServerAddress {
  bool tls = false;
  std::string host;
  uint16_t port = 119;
  /// host:port as the log names the server.
  std::string Shown() const;
};

/// Reads a server line; false with why when it is not one. A user name or
/// password in it is refused: they belong in the credentials file.
bool ParseNewsServer(std::string_view text, NewsServerAddress& address, std::string& error);

struct NewsCredentials {
  std::string user;
  std::string password;
};

/// The credentials file: its first line the user name, its second the
/// password. It must be the door user's own and readable by no one else.
bool ReadNewsCredentials(std::string_view path, NewsCredentials& credentials, std::string& error);

struct NntpReply {
  int code = 0;
  /// The status line after the code, as the server wrote it.
  std::string text;
  /// The whole status line, for the caller and the log.
  std::string Line() const { return std::to_string(code) + (text.empty() ? "" : " " + text); }
};

class NntpClient {
 public:
  /// Each wait (connect, a reply, sending) ends after this many milliseconds
  /// at most, and none goes past the deadline (NetClockMilliseconds).
  void SetBounds(int wait_ms, int64_t deadline) {
    wait_ms_ = wait_ms;
    deadline_ = deadline;
  }

  /// Connects, greets, takes TLS (nntps, or STARTTLS when the server offers
  /// it and a password is to be sent), switches to reading and logs in when
  /// credentials are given.
  bool Connect(const NewsServerAddress& address, const NewsCredentials* credentials, const std::string& trust_file,
               std::string& error);
  bool IsOpen() const { return line_ != nullptr; }
  /// Drops the connection (QUIT first when it is in order).
  void Close(bool polite);

  /// A command line queued for sending (several may be in flight).
  void Queue(std::string_view command);
  /// Sends what is queued.
  bool Flush(std::string& error);
  /// The next status line.
  bool ReadReply(NntpReply& reply, std::string& error);
  /// The multi-line block after a status that announces one, as text with
  /// LF line ends, its dot-stuffing undone.
  bool ReadBlock(std::string& block, std::string& error);
  /// Queue, Flush and ReadReply.
  bool Command(std::string_view command, NntpReply& reply, std::string& error);
  /// True when the server's capabilities list the word (first word of a line).
  bool Offers(std::string_view capability) const;
  /// Sends an article (LF line ends) after a 340 to POST, dot-stuffed in CR LF.
  bool SendArticle(std::string_view article, std::string& error);

 private:
  int Wait() const;
  /// The next line, its line feed included, as a view of the buffer that
  /// holds until the next read.
  bool NextLine(std::string_view& line, std::size_t limit, std::string& error);
  bool Fill(std::string& error);
  bool LoadCapabilities(std::string& error);

  NetLineHandle line_;
  /// What has come and is not read yet: in_[in_at_, in_end_).
  std::vector<char> in_;
  std::size_t in_at_ = 0, in_end_ = 0;
  std::string out_;
  std::vector<std::string> capabilities_;
  int wait_ms_ = 30000;
  int64_t deadline_ = 0;
};
