// Areas read from a news server over NNTP: the areas whose directory the
// forums files give as "nntp:" (a FORUM or DEFAULT line's /dir=nntp: and the
// area lines after it, or an area line's own), each read as the newsgroup of
// the area's name from the server NewsServer names.
#pragma once

#include <deque>
#include <utility>
#include <memory>
#include <string>
#include <string_view>

#include "base/scan_record.h"
#include "source/message_source.h"
#include "source/nntp_client.h"

/// True when the area's directory names the news server.
bool AreaIsOnNewsServer(const ScanRecord& area);
/// True when a forum area's directory, as the forums files give it, names
/// the news server.
bool DirectoryIsOnNewsServer(std::string_view directory);

/// The most connections NewsConnections= may open.
constexpr int kMostNewsConnections = 8;

/// One connection to the news server and what is owed on it.
struct NewsLink {
  NntpClient Client;
  /// The group this connection has selected (or been told to select).
  std::string Group;
  /// GROUP answers not read yet, before the articles asked for behind them.
  int GroupAnswersOwed = 0;
  /// Whether it was tried in this run (an extra connection the server turns
  /// away is not tried again).
  bool Tried = false;
};

/// What the news source keeps during a run.
struct NewsSourceState {
  /// Links[0] lists the groups and posts; the others fetch articles beside it.
  NewsLink Links[kMostNewsConnections];
  /// Set once the server could not be reached or refused the door: every
  /// later area and upload of the run is told so at once, with this reason.
  std::string Broken;
  /// Article numbers asked for and not yet answered, in order, with the
  /// connection each went out on.
  std::deque<std::pair<std::string, int>> InFlight;
  /// The connection the next article is asked on.
  int NextLink = 0;
  /// The article made ready last, whole, LF line ends.
  std::string ReadyName;
  std::string ReadyBytes;
  /// Why the last listing or fetch failed.
  std::string Failure;
};

/// The news source's state for the run.
extern NewsSourceState NewsSource;

/// The news server as a message source.
MessageSource& NewsMessageSource();

/// The connection, made (and logged in) when it is not open yet; nullptr, with
/// why in error, when the server cannot be had. Every wait is bounded by
/// NewsTimeout and by the caller's time left.
NntpClient* NewsConnection(std::string& error);

/// Says goodbye to the server and closes the connection.
void CloseNewsConnection();
