// The board of the end-to-end tests with its forum areas served by a news
// server as well: the same articles, read from the spool in one run and over
// NNTP in another.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "source/scripted_news_server.h"

class NewsDownloadTest : public EndToEndTest {
 protected:
  /// The spool's articles of the board (comp.foo, local.chat), for a server.
  std::map<std::string, std::map<int, std::string>> SpoolArticles() const;
  /// The forums file with these area lines read from the news server.
  void ForumsFromServer(const std::vector<std::string>& lines);
  /// The board's configuration with these lines added.
  void Configure(const std::string& lines);
  /// A local QWK, text or rnews download ("D", "T", "R"), confirmed; the
  /// directory it was unpacked into.
  std::string Download(const std::string& key, const std::string& name);
  /// Every file of an unpacked download, by name; the packet's date line
  /// (the run's own clock) made the same in both.
  std::map<std::string, std::string> Files(const std::string& unpacked) const;
  /// The log and the screen of the last run.
  std::string last_log, last_screen;
  std::vector<std::string> forum_lines{"comp.foo", "local.chat /qn=chat"};
};

/// A CA and a server certificate for the TLS tests, made by the openssl
/// program with today's date; subject_alt_name as openssl writes it
/// ("IP:127.0.0.1", "DNS:other.example"). False when openssl is missing.
bool MakeCertificates(const std::string& dir, const std::string& subject_alt_name);
