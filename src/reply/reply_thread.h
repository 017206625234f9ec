// Where a reply stands in its thread: the References and In-Reply-To lines
// its hand-off gets, from the article it answers.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/article_headers.h"

struct QwkHeader;
struct ScanRecord;

struct ReplyThread {
  /// The References value (one line, IDs between blanks) and the ID answered;
  /// both empty when the reply starts a thread.
  std::string references, in_reply_to;
};

/// The sections of a reply packet's HEADERS.DAT, by the byte offset of their
/// reply's header in the messages file.
using ReplyHeaderSections = std::map<int64_t, ArticleHeaders>;

/// Reads HEADERS.DAT from the TMsgs directory when the reader sent one.
ReplyHeaderSections LoadReplyHeaderSections();

/// The threading lines of the message numbered `number` of the area (an
/// email number in the email area), read from its file as the packet writer
/// packed it; false when there is none.
bool FindRepliedArticle(const ScanRecord& area, long number, ArticleHeaders& parent);

/// The thread of a reply whose header is given: the reader's own In-Reply-To
/// (from its HEADERS.DAT section) first, else the article its reference
/// field names in the area Session.Area holds.
ReplyThread ThreadOfReply(const QwkHeader& header, int64_t header_offset, const ReplyHeaderSections& sections);
