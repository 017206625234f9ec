#include "live_news/news_poster.h"

#include <ctime>

#include "platform/net_line.h"
#include "source/nntp_client.h"

bool PostArticles(int port, const std::vector<std::string>& articles, std::string* why) {
  NntpClient client;
  // The second bound is a point on the net clock, 600000 ms (ten minutes) ahead, set once for the
  // whole batch.
  client.SetBounds(20000, NetClockMilliseconds() + 600000);
  NewsServerAddress address;
  address.host = "127.0.0.1";
  address.port = static_cast<uint16_t>(port);
  std::string error;
  if (!client.Connect(address, nullptr, "", error)) {
    *why = "connect: " + error;
    return false;
  }
  for (const std::string& article : articles) {
    NntpReply reply;
    // 340 asks for the article, 240 says it was taken. An empty error means the server answered
    // with another code, so its line becomes the reason.
    if (!client.Command("POST", reply, error) || reply.code != 340 || !client.SendArticle(article, error) ||
        !client.ReadReply(reply, error) || reply.code != 240) {
      *why = "POST: " + (error.empty() ? reply.Line() : error);
      return false;
    }
  }
  client.Close(true);
  return true;
}

std::string TestArticle(const std::string& group, const std::string& subject, int lines) {
  // The server refuses an article dated too far in the past: today's date.
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char date[64];
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &utc);
  std::string text = "From: Ann Poster <ann@tessary.test>\nNewsgroups: " + group + "\nSubject: " + subject +
                     "\nDate: " + date + "\n\n";
  for (int n = 1; n <= lines; ++n) {
    text += "Line " + std::to_string(n) + " of " + subject + ", some words to make it a line of a usual length.\n";
  }
  return text;
}
