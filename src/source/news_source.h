// Areas read from a news server over NNTP: the areas whose directory the
// forums files give as "nntp:" (a FORUM or DEFAULT line's /dir=nntp: and the
// area lines after it, or an area line's own), each read as the newsgroup of
// the area's name from the server NewsServer names.
#pragma once

#include <deque>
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

/// What the news source keeps during a run.
struct NewsSourceState {
  NntpClient Client;
  /// Set once the server could not be reached or refused the door: every
  /// later area and upload of the run is told so at once, with this reason.
  std::string Broken;
  /// The group the connection has selected.
  std::string Group;
  /// Article numbers asked for and not yet answered, in order.
  std::deque<std::string> InFlight;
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
