#include "source/news_source.h"

#include "base/activity_log.h"
#include "base/ascii_case.h"
#include "base/door_session.h"
#include "base/time_account.h"

NewsSourceState NewsSource;

namespace {

constexpr std::string_view kNewsDirectory = "nntp:";

std::string ServerShown() {
  NewsServerAddress address;
  std::string ignored;
  if (!ParseNewsServer(Session.NewsServer.view(), address, ignored)) return "the news server";
  return "news server " + address.Shown();
}

// The bounds of the next waits: NewsTimeout each, and none past the
// caller's time.
void SetBounds(NntpClient& client) {
  const int64_t left_ms = static_cast<int64_t>(MinutesRemaining()) * 60 * 1000;
  int wait_ms = Session.NewsTimeout > 0 ? Session.NewsTimeout * 1000 : 1000;
  client.SetBounds(wait_ms, NetClockMilliseconds() + (left_ms > 0 ? left_ms : 0));
}

int LinksWanted() {
  int wanted = Session.NewsConnections;
  return wanted < 1 ? 1 : wanted > kMostNewsConnections ? kMostNewsConnections : wanted;
}

void CloseLinks(bool polite) {
  for (NewsLink& link : NewsSource.Links) {
    link.Client.Close(polite);
    link.Group.clear();
    link.GroupAnswersOwed = 0;
  }
  NewsSource.InFlight.clear();
}

// The connection failed for good: later areas are told at once.
void Break(const std::string& why) {
  NewsSource.Broken = why;
  CloseLinks(false);
}

void Fail(const std::string& why, std::string_view group) {
  NewsSource.Failure = ServerShown() + ": " + why + " (" + std::string(group) + "); the area is left as it was";
}

// A connection made and logged in as the door's connections are.
bool Connect(NntpClient& client, std::string& error) {
  SetBounds(client);
  NewsServerAddress address;
  if (Session.NewsServer.empty()) {
    error = "no NewsServer is set";
    return false;
  }
  if (!ParseNewsServer(Session.NewsServer.view(), address, error)) return false;
  NewsCredentials credentials;
  const bool have_credentials = !Session.NewsCredentials.empty();
  if (have_credentials && !ReadNewsCredentials(Session.NewsCredentials.view(), credentials, error)) return false;
  if (!client.Connect(address, have_credentials ? &credentials : nullptr, std::string(Session.NewsTrust.view()),
                      error)) {
    return false;
  }
  if (Session.Debug) WriteLog("[Connected to " + address.Shown() + "]");
  return true;
}

// The connections that fetch articles: the first, and those of the others
// that the server lets in (one it turns away is done without).
int FetchLinks() {
  const int wanted = LinksWanted();
  int open = 1;
  for (int i = 1; i < wanted; ++i) {
    NewsLink& link = NewsSource.Links[i];
    if (!link.Client.IsOpen() && !link.Tried) {
      link.Tried = true;
      std::string why;
      if (!Connect(link.Client, why)) WriteLog("+ News server: a connection beside the first was not made: " + why);
    }
    if (!link.Client.IsOpen()) break;
    open = i + 1;
  }
  return open;
}

// The GROUP answers owed on a connection, read; false when one is not 211.
bool ReadOwedGroups(NewsLink& link, std::string& error) {
  for (; link.GroupAnswersOwed > 0; --link.GroupAnswersOwed) {
    NntpReply reply;
    if (!link.Client.ReadReply(reply, error)) return false;
    if (reply.code != 211) {
      error = "GROUP " + link.Group + " refused: " + reply.Line();
      return false;
    }
  }
  return true;
}

// The answer to the oldest article asked for, its block read into block.
bool ReadOldest(NntpReply& reply, std::string& block, std::string& error) {
  NewsLink& link = NewsSource.Links[NewsSource.InFlight.front().second];
  NewsSource.InFlight.pop_front();
  SetBounds(link.Client);
  if (!ReadOwedGroups(link, error) || !link.Client.ReadReply(reply, error)) return false;
  return reply.code != 220 || link.Client.ReadBlock(block, error);
}

// Reads and drops the answers still in flight, so every connection is in step.
bool Drain(std::string& error) {
  std::string ignored;
  while (!NewsSource.InFlight.empty()) {
    NntpReply reply;
    if (!ReadOldest(reply, ignored, error)) return false;
  }
  return true;
}

bool IsNumber(std::string_view text) {
  if (text.empty() || text.size() > 16) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Hands the sink the article numbers of a block whose lines begin with one
// (LISTGROUP's, OVER's, HDR's).
ListOutcome TakeNumbers(const std::string& block, MessageSink& sink, std::string& error) {
  for (std::size_t at = 0; at < block.size();) {
    std::size_t end = block.find('\n', at);
    std::string_view line(block.data() + at, end - at);
    at = end + 1;
    std::string_view number = line.substr(0, line.find_first_of(" \t"));
    if (!IsNumber(number)) {
      error = "the server listed something that is no article number";
      return ListOutcome::kFailed;
    }
    if (!sink.Take(number)) return ListOutcome::kStopped;
  }
  return ListOutcome::kListed;
}

class News final : public MessageSource {
 public:
  ListOutcome List(const ScanRecord& area, int32_t pointer, MessageSink& sink) override {
    const std::string group(area.Name.view());
    std::string error;
    NntpClient* client = NewsConnection(error);
    if (client == nullptr) {
      Fail(error, group);
      return ListOutcome::kFailed;
    }
    ListOutcome outcome = ListGroup(*client, group, pointer < 1 ? 1 : pointer, sink, error);
    if (outcome == ListOutcome::kFailed) {
      if (!client->IsOpen()) Break(error);
      Fail(error, group);
    }
    return outcome;
  }

  std::size_t FetchAhead() const override {
    return Session.NewsPipeline > 0 ? static_cast<std::size_t>(Session.NewsPipeline) : 1;
  }

  FetchOutcome Fetch(const ScanRecord& area, const std::string_view* names, std::size_t count) override {
    const std::string group(area.Name.view());
    NewsSourceState& news = NewsSource;
    std::string error;
    if (count == 0) return FetchOutcome::kReady;
    if (!news.Broken.empty()) {
      Fail(news.Broken, group);
      return FetchOutcome::kFailed;
    }
    // A look-up of one article (a reply's parent) comes without a listing.
    if (NewsConnection(error) == nullptr) {
      Fail(error, group);
      return FetchOutcome::kFailed;
    }
    if (!news.InFlight.empty() && news.InFlight.front().first != names[0] && !Drain(error)) return Broken(error, group);
    const std::size_t depth = FetchAhead();
    // The pipeline is topped up when half of it has come back, so that the
    // commands go out several to a packet; the articles are dealt out over
    // the connections in turn.
    if (news.InFlight.empty() || news.InFlight.size() <= depth / 2) {
      const int links = FetchLinks();
      bool queued[kMostNewsConnections] = {};
      for (std::size_t i = news.InFlight.size(); i < count && news.InFlight.size() < depth; ++i) {
        const int at = news.NextLink % links;
        news.NextLink = at + 1;
        NewsLink& link = news.Links[at];
        if (link.Group != group) {
          link.Client.Queue("GROUP " + group);
          link.Group = group;
          ++link.GroupAnswersOwed;
        }
        link.Client.Queue("ARTICLE " + std::string(names[i]));
        news.InFlight.emplace_back(names[i], at);
        queued[at] = true;
      }
      for (int at = 0; at < links; ++at) {
        if (!queued[at]) continue;
        SetBounds(news.Links[at].Client);
        if (!news.Links[at].Client.Flush(error)) return Broken(error, group);
      }
    }
    NntpReply reply;
    if (!ReadOldest(reply, news.ReadyBytes, error)) return Broken(error, group);
    // 423 and 430: the article went (expired, cancelled) since the listing.
    if (reply.code == 423 || reply.code == 430) return FetchOutcome::kGone;
    if (reply.code != 220) {
      Fail("ARTICLE " + std::string(names[0]) + " refused: " + reply.Line(), group);
      return FetchOutcome::kFailed;
    }
    news.ReadyName = names[0];
    return FetchOutcome::kReady;
  }

  bool Open(const ScanRecord&, std::string_view name, MessageStream& stream) override {
    if (name != NewsSource.ReadyName) return false;
    // The article stays where it is until the next one is made ready, which
    // is after the packet writer is done with this one.
    stream.ViewBytes(NewsSource.ReadyBytes);
    return true;
  }

  void Place(const ScanRecord& area, std::string_view name, std::string& place) override {
    place = "news:";
    place += area.Name.view();
    place += '/';
    place += name;
  }

  void EndArea() override {
    std::string error;
    if (!Drain(error)) Break(error);
    NewsSource.InFlight.clear();
    NewsSource.ReadyName.clear();
    NewsSource.ReadyBytes.clear();
  }

  std::string FailureText() const override { return NewsSource.Failure; }

 private:
  static FetchOutcome Broken(const std::string& error, const std::string& group) {
    Break(error);
    Fail(error, group);
    return FetchOutcome::kFailed;
  }

  ListOutcome ListGroup(NntpClient& client, const std::string& group, int32_t from, MessageSink& sink,
                        std::string& error) {
    NntpReply reply;
    const std::string range = std::to_string(from) + "-";
    if (!client.Command("LISTGROUP " + group + " " + range, reply, error)) return ListOutcome::kFailed;
    std::string block;
    if (reply.code == 211) {
      NewsSource.Links[0].Group = group;
      if (!client.ReadBlock(block, error)) return ListOutcome::kFailed;
      return TakeNumbers(block, sink, error);
    }
    if (reply.code == 411) {
      error = "no such newsgroup";
      return ListOutcome::kFailed;
    }
    // A server without LISTGROUP: GROUP, then the numbers from the overview
    // or a header when it offers them.
    if (reply.code != 500 && reply.code != 501) {
      error = "LISTGROUP refused: " + reply.Line();
      return ListOutcome::kFailed;
    }
    if (!client.Command("GROUP " + group, reply, error)) return ListOutcome::kFailed;
    if (reply.code != 211) {
      error = reply.code == 411 ? "no such newsgroup" : "GROUP refused: " + reply.Line();
      return ListOutcome::kFailed;
    }
    NewsSource.Links[0].Group = group;
    std::string command = client.Offers("OVER") ? "OVER " + range : client.Offers("HDR") ? "HDR Message-ID " + range : "";
    if (command.empty()) {
      error = "the server offers neither LISTGROUP nor OVER nor HDR";
      return ListOutcome::kFailed;
    }
    if (!client.Command(command, reply, error)) return ListOutcome::kFailed;
    // 423: no article in the range.
    if (reply.code == 423 || reply.code == 420) return ListOutcome::kListed;
    if (reply.code != 224 && reply.code != 225) {
      error = command.substr(0, command.find(' ')) + " refused: " + reply.Line();
      return ListOutcome::kFailed;
    }
    if (!client.ReadBlock(block, error)) return ListOutcome::kFailed;
    return TakeNumbers(block, sink, error);
  }
};

}  // namespace

bool DirectoryIsOnNewsServer(std::string_view directory) { return StartsFolded(directory, kNewsDirectory); }

bool AreaIsOnNewsServer(const ScanRecord& area) {
  return area.Number != ScanRecord::kEmailArea && DirectoryIsOnNewsServer(area.Directory.view());
}

MessageSource& NewsMessageSource() {
  static News news;
  return news;
}

NntpClient* NewsConnection(std::string& error) {
  NewsSourceState& news = NewsSource;
  if (!news.Broken.empty()) {
    error = news.Broken;
    return nullptr;
  }
  NntpClient& client = news.Links[0].Client;
  SetBounds(client);
  if (client.IsOpen()) return &client;
  if (Connect(client, error)) return &client;
  Break(error);
  return nullptr;
}

void CloseNewsConnection() {
  CloseLinks(true);
  for (NewsLink& link : NewsSource.Links) link.Tried = false;
}
