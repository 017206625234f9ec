#include "reply/qwke_reply.h"

#include <string_view>
#include <vector>

#include "base/ascii_case.h"
#include "base/door_session.h"
#include "base/text_trim.h"
#include "platform/dos_file.h"
#include "records/qwk_header.h"

namespace {

constexpr std::size_t kBlock = qwk_header::kSize;
// The lines are read from this many text blocks at most: three full lines of
// a reader's longest fields fit in far less.
constexpr long kLookBlocks = 8;
constexpr char kLineEnd = '\xE3';

}  // namespace

QwkeReply ReadQwkeReply(DosStream* messages, long blocks) {
  QwkeReply reply;
  if (Session.LongHeaders == 0 || blocks < 2) return reply;
  const long look = blocks - 1 < kLookBlocks ? blocks - 1 : kLookBlocks;
  std::vector<char> head(static_cast<std::size_t>(look) * kBlock);
  int64_t at = DosTell(messages);
  std::size_t got = DosRead(messages, head.data(), head.size());
  DosSeek(messages, at, kDosSeekSet);
  std::string_view text(head.data(), got);

  bool any = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(kLineEnd, pos);
    if (end == std::string_view::npos) break;  // a line that does not end here is the text's own
    std::string_view line = text.substr(pos, end - pos);
    std::string* field = nullptr;
    std::string_view value;
    if (StartsFolded(line, "To:")) {
      field = &reply.to;
      value = line.substr(3);
    } else if (StartsFolded(line, "Subject:")) {
      field = &reply.subject;
      value = line.substr(8);
    } else if (!StartsFolded(line, "From:")) {
      if (any && line.empty()) pos = end + 1;  // the empty line that closes them
      break;
    }
    if (field != nullptr) *field = TrimAround(value);
    any = true;
    pos = end + 1;
  }
  if (any) reply.drop = pos;
  return reply;
}
