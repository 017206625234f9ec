// The header lines of a news article or mail message that threads it: what a
// packet's HEADERS.DAT carries beside the 128-byte header, and what a reply's
// References line is built from.
#pragma once

#include <string>
#include <string_view>

struct ArticleHeaders {
  /// Each value unfolded into one line, trailing blanks dropped; empty when
  /// the article has no such line.
  std::string message_id, in_reply_to, references, subject, from, sender;
};

/// The header lines at the top of text (up to the first empty line, CR LF or
/// LF line ends); a line folded over several (RFC 5322) is one value.
ArticleHeaders ReadArticleHeaders(std::string_view text);
/// The same into headers, whose strings keep their storage (one article after another).
void ReadArticleHeaders(std::string_view text, ArticleHeaders& headers);

/// The Message-ID the article answers: the last one of References:, else the
/// first one of In-Reply-To:; empty when neither names one.
std::string ParentMessageId(const ArticleHeaders& headers);

/// The first Message-ID ("<...>") of a value; empty when it names none.
std::string FirstMessageId(std::string_view value);

/// The References line of a reply to the article `answered` whose own
/// References are given: those IDs with `answered` after them (unless it is
/// the last already), cut so that the line stays within 998 characters by
/// dropping the oldest but the first (RFC 5537); empty when answered is.
std::string ReplyReferences(std::string_view references, std::string_view answered);

/// A References value folded (RFC 5322) at the blanks between Message-IDs, so
/// that no line grows past 78 characters where an ID allows it; each fold is
/// "\n ".
std::string FoldReferences(std::string_view references, std::size_t label_length);
