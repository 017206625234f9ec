// A small news server on 127.0.0.1 for the NNTP client's tests: it speaks
// enough of RFC 3977 for a reader and a poster, from articles the test gives
// it, and misbehaves on request (closes mid-article, answers late, refuses a
// login, forgets an article after listing it, shows a certificate of the
// test's choice). It runs in a thread of the test and stops with the object.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct ScriptedNewsOptions {
  /// Group name -> article number -> article (LF line ends).
  std::map<std::string, std::map<int, std::string>> groups;
  /// AUTHINFO is offered and required: this user and password log in.
  std::string user, password;
  /// Articles listed but answered 423 to ARTICLE, as if cancelled meanwhile.
  std::set<int> gone;
  /// The connection is closed halfway through this article (0: never).
  int close_inside = 0;
  /// Milliseconds the server waits before answering LISTGROUP.
  int listgroup_delay_ms = 0;
  /// Answer LISTGROUP with "500": the client must fall back to OVER.
  bool no_listgroup = false;
  /// TLS: the server's certificate and key (PEM); implicit TLS, or STARTTLS.
  std::string cert_file, key_file;
  bool starttls = false;
  /// Answer every command with a line that is no NNTP status.
  bool garbage = false;
  /// POST answers: a Message-ID already posted gets "441 435 Duplicate";
  /// with refuse_posts every post gets "441 <refusal>".
  std::string refuse_posts;
};

class ScriptedNewsServer {
 public:
  explicit ScriptedNewsServer(ScriptedNewsOptions options);
  ~ScriptedNewsServer();
  ScriptedNewsServer(const ScriptedNewsServer&) = delete;
  ScriptedNewsServer& operator=(const ScriptedNewsServer&) = delete;

  uint16_t Port() const { return port_; }
  /// Every command line received, in order (AUTHINFO PASS with its password).
  std::vector<std::string> Commands();
  /// The most commands that had arrived before the first of them was answered.
  int MostInFlight();
  /// Articles taken by POST, as the client sent them (dot-stuffing undone, LF).
  std::vector<std::string> Posted();
  /// Connections accepted.
  int Connections();

 private:
  void Run();
  void Serve(int fd);

  ScriptedNewsOptions options_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> commands_;
  std::vector<std::string> posted_;
  std::set<std::string> posted_ids_;
  int most_in_flight_ = 0;
  int connections_ = 0;
  std::vector<std::thread> servers_;
  std::thread thread_;
};

/// A port on 127.0.0.1 with nothing listening on it (bound, then closed).
uint16_t ClosedLoopbackPort();
