#include "reply/news_post.h"

#include <string>

#include "base/activity_log.h"
#include "base/ascii_case.h"
#include "base/door_session.h"
#include "platform/dos_file.h"
#include "reply/hand_off_file.h"
#include "reply/hand_off_run.h"
#include "reply/kept_replies.h"
#include "reply/unix_hand_off.h"
#include "source/news_source.h"

namespace {

// The caller is told what the server said; the log gets it with the reply's
// Message-ID, and the reply is kept for the sysop.
HandOffResult Refused(const std::string& why) {
  KeepReply("The news server did not take this message (" + ShownText(why) + ").\n",
            "News server did not take " + LastUnixMessageId() + ": " + ShownText(why));
  return HandOffResult::kNotTaken;
}

// 441 is POST's refusal; a server that has the Message-ID already says so in
// its text ("435 Duplicate", as IHAVE would answer).
bool IsDuplicate(const NntpReply& reply) {
  if (reply.code == 435) return true;
  if (reply.code != 441) return false;
  std::string text = FoldAscii(reply.text);
  return text.find("DUPLICATE") != std::string::npos || text.rfind("435", 0) == 0;
}

bool ReadHandOffFile(std::string& article) {
  DosFile in(DosOpen(HandOffFilePath(), "rb"));
  if (in == nullptr) return false;
  char buffer[4096];
  for (std::size_t got; (got = DosRead(in.get(), buffer, sizeof buffer)) != 0;) article.append(buffer, got);
  return !DosError(in.get());
}

}  // namespace

bool NewsRepliesArePosted() { return !Session.NewsServer.empty(); }

HandOffResult PostNewsReply(std::string_view message_id) {
  std::string reason;
  if (!ConvertHandOffForUnix(ReplyTarget::kNews, "", message_id, reason)) return Refused(reason);
  std::string article;
  if (!ReadHandOffFile(article)) return Refused("hand-off file unreadable");
  std::string error;
  NntpClient* client = NewsConnection(error);
  if (client == nullptr) return Refused(error);
  NntpReply reply;
  if (!client->Command("POST", reply, error)) return Refused(error);
  if (reply.code != 340) return Refused(reply.Line());
  if (!client->SendArticle(article, error) || !client->ReadReply(reply, error)) return Refused(error);
  if (reply.code == 240) {
    WriteLog("+ News server took " + LastUnixMessageId());
    return HandOffResult::kTaken;
  }
  if (IsDuplicate(reply)) {
    WriteLog("+ News server had " + LastUnixMessageId() + " already");
    return HandOffResult::kAlreadyPosted;
  }
  return Refused(reply.Line());
}
