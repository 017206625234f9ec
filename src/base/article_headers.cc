#include "base/article_headers.h"

#include <array>
#include <vector>

#include "base/ascii_case.h"
#include "base/text_trim.h"

namespace {

// A header line may hold 998 characters (RFC 5322); "References: " is 12 of them.
constexpr std::size_t kLineLimit = 998;
constexpr std::string_view kReferencesLabel = "References: ";
// Folded lines stay within this many characters, as RFC 5322 asks.
constexpr std::size_t kFoldWidth = 78;

std::string* FieldOf(ArticleHeaders& headers, std::string_view name) {
  if (EqualFolded(name, "Message-ID")) return &headers.message_id;
  if (EqualFolded(name, "In-Reply-To")) return &headers.in_reply_to;
  if (EqualFolded(name, "References")) return &headers.references;
  if (EqualFolded(name, "Subject")) return &headers.subject;
  if (EqualFolded(name, "From")) return &headers.from;
  if (EqualFolded(name, "Sender")) return &headers.sender;
  return nullptr;
}

std::array<std::string*, 6> Values(ArticleHeaders& headers) {
  return {&headers.message_id, &headers.in_reply_to, &headers.references,
          &headers.subject,    &headers.from,        &headers.sender};
}

// A value as one line: control bytes (a lone CR, a tab) become blanks.
void AppendValue(std::string& value, std::string_view text) {
  const std::size_t from = value.size();
  value += text;
  for (std::size_t i = from; i < value.size(); ++i) {
    auto b = static_cast<unsigned char>(value[i]);
    if (b < 0x20 || b == 0x7F) value[i] = ' ';
  }
}

// The Message-IDs of a References or In-Reply-To value, each "<...>".
std::vector<std::string_view> MessageIds(std::string_view value) {
  std::vector<std::string_view> ids;
  for (std::size_t at = 0; (at = value.find('<', at)) != std::string_view::npos;) {
    std::size_t end = value.find('>', at);
    if (end == std::string_view::npos) break;
    std::string_view id = value.substr(at, end - at + 1);
    // An ID holds no blank and no second '<'.
    if (id.find_first_of(" <", 1) == std::string_view::npos) ids.push_back(id);
    at = end + 1;
  }
  return ids;
}

}  // namespace

ArticleHeaders ReadArticleHeaders(std::string_view text) {
  ArticleHeaders headers;
  ReadArticleHeaders(text, headers);
  return headers;
}

void ReadArticleHeaders(std::string_view text, ArticleHeaders& headers) {
  std::string* current = nullptr;
  for (std::string* value : Values(headers)) value->clear();
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;
    if (line.front() == ' ' || line.front() == '\t') {
      if (current != nullptr) AppendValue(*current, line);
      continue;
    }
    current = nullptr;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = line.substr(0, colon);
    std::string* field = FieldOf(headers, name);
    // The first line of a name decides, as the packet header's own rules do.
    if (field == nullptr || !field->empty()) continue;
    current = field;
    AppendValue(*field, TrimStart(line.substr(colon + 1)));
  }
  for (std::string* value : Values(headers)) {
    // Trimmed in place: the storage is kept for the next article's.
    const std::string_view kept = TrimAround(*value);
    if (kept.empty()) {
      value->clear();
      continue;
    }
    const std::size_t lead = static_cast<std::size_t>(kept.data() - value->data());
    value->erase(lead + kept.size()).erase(0, lead);
  }
}

std::string ParentMessageId(const ArticleHeaders& headers) {
  std::vector<std::string_view> refs = MessageIds(headers.references);
  if (!refs.empty()) return std::string(refs.back());
  return FirstMessageId(headers.in_reply_to);
}

std::string FirstMessageId(std::string_view value) {
  std::vector<std::string_view> ids = MessageIds(value);
  return ids.empty() ? std::string() : std::string(ids.front());
}

std::string ReplyReferences(std::string_view references, std::string_view answered) {
  if (answered.empty()) return {};
  std::vector<std::string_view> ids = MessageIds(references);
  if (ids.empty() || ids.back() != answered) ids.push_back(answered);
  auto length = [&ids] {
    std::size_t n = kReferencesLabel.size();
    for (std::string_view id : ids) n += id.size() + 1;
    return n - 1;
  };
  // The first ID names the thread's start and the last ones the nearest
  // answers: those in between go first.
  while (ids.size() > 4 && length() > kLineLimit) ids.erase(ids.begin() + 1);
  while (ids.size() > 1 && length() > kLineLimit) ids.erase(ids.begin());
  std::string out;
  for (std::string_view id : ids) {
    if (!out.empty()) out += ' ';
    out += id;
  }
  return out;
}

std::string FoldReferences(std::string_view references, std::size_t label_length) {
  std::string out;
  std::size_t column = label_length;
  for (std::string_view id : MessageIds(references)) {
    if (!out.empty()) {
      if (column + 1 + id.size() > kFoldWidth) {
        out += "\n ";
        column = 1;
      } else {
        out += ' ';
        column += 1;
      }
    }
    out += id;
    column += id.size();
  }
  return out;
}
