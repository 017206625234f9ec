#include "reply/reply_thread.h"

#include <string_view>

#include "base/door_session.h"
#include "base/scan_record.h"
#include "platform/dos_file.h"
#include "records/qwk_header.h"
#include "reply/qwk_reply.h"
#include "source/message_source.h"

namespace {

// The header lines stand at the top of an article: this much of it holds them.
constexpr std::size_t kHeadLimit = 64 * 1024;

std::string ReadHead(const std::string& path) {
  DosFile file(DosOpen(path, "rb"));
  if (file == nullptr) return {};
  std::string head(kHeadLimit, '\0');
  head.resize(DosRead(file.get(), head.data(), head.size()));
  return head;
}

// "[80]" names the reply whose header is at byte 80h of the messages file.
bool SectionOffset(std::string_view line, int64_t& offset) {
  if (line.size() < 3 || line.front() != '[' || line.back() != ']' || line.size() > 18) return false;
  offset = 0;
  for (char c : line.substr(1, line.size() - 2)) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return false;
    offset = offset * 16 + digit;
  }
  return true;
}

}  // namespace

ReplyHeaderSections LoadReplyHeaderSections() {
  ReplyHeaderSections sections;
  std::string text = ReadHead(std::string(Session.MsgDir.view()) + "/HEADERS.DAT");
  std::string_view rest(text);
  int64_t offset = -1;
  std::string lines;
  auto close_section = [&] {
    if (offset >= 0) sections[offset] = ReadArticleHeaders(lines);
    lines.clear();
  };
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    int64_t next = 0;
    if (SectionOffset(line, next)) {
      close_section();
      offset = next;
    } else if (!line.empty()) {
      lines.append(line);
      lines += '\n';
    }
  }
  close_section();
  return sections;
}

bool FindRepliedArticle(const ScanRecord& area, long number, ArticleHeaders& parent) {
  // Only a number names a message: the field never becomes a path of its own.
  if (number <= 0) return false;
  // The parent is read from where the area's messages come from.
  MessageSource& source = SourceOf(area);
  const std::string name = std::to_string(number);
  const std::string_view names[] = {name};
  MessageStream stream;
  std::string head;
  if (source.Fetch(area, names, 1) == FetchOutcome::kReady && source.Open(area, name, stream)) {
    head.assign(kHeadLimit, '\0');
    head.resize(stream.Read(head.data(), head.size()));
  }
  stream.Close();
  source.EndArea();
  if (head.empty()) return false;
  parent = ReadArticleHeaders(head);
  return !parent.message_id.empty();
}

ReplyThread ThreadOfReply(const QwkHeader& header, int64_t header_offset, const ReplyHeaderSections& sections) {
  ArticleHeaders parent;
  std::string parent_id;
  if (FindRepliedArticle(Session.Area, ReadHeaderNumber(header.reference_number), parent)) {
    parent_id = FirstMessageId(parent.message_id);
  }
  auto own = sections.find(header_offset);
  const std::string named = own == sections.end() ? std::string() : FirstMessageId(own->second.in_reply_to);
  ReplyThread thread;
  if (named.empty()) {
    thread.in_reply_to = parent_id;
    thread.references = ReplyReferences(parent.references, parent_id);
    return thread;
  }
  // The reader's own lines: its References as it wrote them, or else those
  // of the parent when that is the article it names.
  thread.in_reply_to = named;
  std::string_view references = own->second.references;
  if (references.empty() && named == parent_id) references = parent.references;
  thread.references = ReplyReferences(references, named);
  return thread;
}
