// A news server of the test's own: Debian's INN started from a configuration
// written into a temporary tree (spool, history, overview, run and log
// directories), listening on a free port of 127.0.0.1. Nothing of the machine's
// own /etc/news, /var/spool/news or port 119 is read or touched: every INN
// program finds this tree through INNCONF.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/program_run.h"

class PrivateNewsServer {
 public:
  PrivateNewsServer() = default;
  ~PrivateNewsServer();
  PrivateNewsServer(const PrivateNewsServer&) = delete;
  PrivateNewsServer& operator=(const PrivateNewsServer&) = delete;

  /// Why the server cannot run on this machine, or "" when it can.
  static std::string MissingPiece();

  /// Writes the tree, starts innd in the foreground as its child and waits
  /// until it answers; false with the reason in `why` when it did not start.
  bool Start(std::string* why);
  /// Shuts innd down and waits for it (and anything it started) to end; the
  /// tree stays until the server is destroyed or started again. Safe to call twice.
  void Stop();
  bool running() const { return pid_ > 0; }

  int port() const { return port_; }
  /// Articles stored as they are read (LF, no dot-stuffing) in place of
  /// Debian's wire format; before Start.
  void StoreNativeFormat() { wire_format_ = false; }
  /// The configuration file every INN program of this server is pointed at.
  std::string inn_conf() const { return root_ + "/etc/inn.conf"; }
  /// The tradspool articles directory: one directory a group, one file an article.
  std::string articles() const { return root_ + "/spool/articles"; }
  /// What a child program needs to reach this server through the shipped
  /// news wrapper and INN's own tools ("NAME=value").
  std::vector<std::string> Environment() const;

  /// Runs an INN program of this server (ctlinnd, sm, grephistory...).
  ProcessResult Run(const std::string& program, const std::vector<std::string>& args, int timeout_s = 20) const;
  /// Makes a newsgroup (`ctlinnd newgroup`); false when INN refused.
  bool NewGroup(const std::string& group) const;
  /// The stored article with this Message-ID as INN keeps it, or "" when none.
  std::string StoredArticle(const std::string& message_id) const;

 private:
  bool WriteTree(std::string* why);
  bool Answers() const;

  std::string root_;
  int port_ = 0;
  pid_t pid_ = -1;
  bool wire_format_ = true;
};

/// The directory of INN's programs in Debian's package.
std::string NewsProgram(const std::string& name);
/// A TCP port of 127.0.0.1 that nothing listened on a moment ago.
int FreeLoopbackPort();
