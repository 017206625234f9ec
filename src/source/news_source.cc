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

// The connection failed for good: later areas are told at once.
void Break(const std::string& why) {
  NewsSource.Broken = why;
  NewsSource.Client.Close(false);
  NewsSource.Group.clear();
  NewsSource.InFlight.clear();
}

void Fail(const std::string& why, std::string_view group) {
  NewsSource.Failure = ServerShown() + ": " + why + " (" + std::string(group) + "); the area is left as it was";
}

// Reads and drops the answers still in flight, so the connection is in step.
bool Drain(std::string& error) {
  NntpClient& client = NewsSource.Client;
  while (!NewsSource.InFlight.empty()) {
    NewsSource.InFlight.pop_front();
    NntpReply reply;
    std::string ignored;
    if (!client.ReadReply(reply, error)) return false;
    if (reply.code == 220 && !client.ReadBlock(ignored, error)) return false;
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
    NntpClient& client = news.Client;
    SetBounds(client);
    if (!news.InFlight.empty() && news.InFlight.front() != names[0] && !Drain(error)) {
      Break(error);
      {
      Fail(error, group);
      return FetchOutcome::kFailed;
    }
    }
    const std::size_t depth = FetchAhead();
    bool queued = false;
    // The pipeline is topped up when half of it has come back, so that the
    // commands go out several to a packet.
    const std::size_t refill = news.InFlight.empty() || news.InFlight.size() <= depth / 2 ? count : 0;
    for (std::size_t i = news.InFlight.size(); i < refill && news.InFlight.size() < depth; ++i) {
      client.Queue("ARTICLE " + std::string(names[i]));
      news.InFlight.emplace_back(names[i]);
      queued = true;
    }
    if (queued && !client.Flush(error)) {
      Break(error);
      {
      Fail(error, group);
      return FetchOutcome::kFailed;
    }
    }
    news.InFlight.pop_front();
    NntpReply reply;
    if (!client.ReadReply(reply, error)) {
      Break(error);
      {
      Fail(error, group);
      return FetchOutcome::kFailed;
    }
    }
    // 423 and 430: the article went (expired, cancelled) since the listing.
    if (reply.code == 423 || reply.code == 430) return FetchOutcome::kGone;
    if (reply.code != 220) {
      Fail("ARTICLE " + std::string(names[0]) + " refused: " + reply.Line(), group);
      return FetchOutcome::kFailed;
    }
    if (!client.ReadBlock(news.ReadyBytes, error)) {
      Break(error);
      {
      Fail(error, group);
      return FetchOutcome::kFailed;
    }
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

  std::string Place(const ScanRecord& area, std::string_view name) override {
    return "news:" + std::string(area.Name.view()) + "/" + std::string(name);
  }

  void EndArea() override {
    std::string error;
    if (NewsSource.Client.IsOpen()) {
      SetBounds(NewsSource.Client);
      if (!Drain(error)) Break(error);
    }
    NewsSource.InFlight.clear();
    NewsSource.ReadyName.clear();
    NewsSource.ReadyBytes.clear();
  }

  std::string FailureText() const override { return NewsSource.Failure; }

 private:
  ListOutcome ListGroup(NntpClient& client, const std::string& group, int32_t from, MessageSink& sink,
                        std::string& error) {
    NntpReply reply;
    const std::string range = std::to_string(from) + "-";
    if (!client.Command("LISTGROUP " + group + " " + range, reply, error)) return ListOutcome::kFailed;
    std::string block;
    if (reply.code == 211) {
      NewsSource.Group = group;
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
    NewsSource.Group = group;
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
  SetBounds(news.Client);
  if (news.Client.IsOpen()) return &news.Client;
  NewsServerAddress address;
  if (Session.NewsServer.empty()) {
    error = "no NewsServer is set";
  } else if (ParseNewsServer(Session.NewsServer.view(), address, error)) {
    NewsCredentials credentials;
    bool have_credentials = !Session.NewsCredentials.empty();
    if (!have_credentials || ReadNewsCredentials(Session.NewsCredentials.view(), credentials, error)) {
      if (news.Client.Connect(address, have_credentials ? &credentials : nullptr,
                              std::string(Session.NewsTrust.view()), error)) {
        if (Session.Debug) WriteLog("[Connected to " + address.Shown() + "]");
        return &news.Client;
      }
    }
  }
  Break(error);
  return nullptr;
}

void CloseNewsConnection() {
  NewsSource.Client.Close(true);
  NewsSource.Group.clear();
  NewsSource.InFlight.clear();
}
