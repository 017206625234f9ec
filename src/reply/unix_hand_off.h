// The hand-off in the form Unix news and mail programs take (HandOff=Unix):
// LF line ends, a Message-ID and an RFC 5322 Date, no padding blanks, UTF-8
// text with MIME headers and an RFC 2047 subject.
#pragma once

#include <string>
#include <string_view>

#include "reply/reply_target.h"

/// What makes one hand-off's identity: its date and its Message-ID.
struct UnixStamp {
  std::string date;        // "Mon, 21 Dec 2026 10:49:25 +0000"
  std::string message_id;  // "<...@domain>"
};

/// The Message-ID of a reply, made from the reply itself: its digest, the
/// caller's user id and the domain (BoardDomain=, else the host name). The
/// same reply of the same caller always gets the same one, so a news server
/// refuses it when it comes a second time; two callers never share one.
std::string ReplyMessageId(std::string_view digest_text);

/// The door's hand-off file (header lines in CR LF, text in CP437) rewritten in
/// the Unix form; empty with a reason when it must not be handed over.
std::string UnixHandOffText(ReplyTarget target, std::string_view dos_form, const UnixStamp& stamp,
                            std::string& reason);

/// Rewrites the hand-off file in the Unix form with this Message-ID; false with
/// a reason when the reply must be kept instead of handed over.
bool ConvertHandOffForUnix(ReplyTarget target, std::string_view address, std::string_view message_id,
                           std::string& reason);

/// What the Unix hand-off keeps during a run.
struct UnixHandOffState {
  /// The Message-ID of the reply ConvertHandOffForUnix wrote last.
  std::string LastMessageId;
};

/// The Unix hand-off's state for the run.
extern UnixHandOffState UnixHandOff;

/// The Message-ID of the reply ConvertHandOffForUnix wrote last.
const std::string& LastUnixMessageId();

/// True when the recipient (the address alone, as the importers give it) is
/// exactly one address: the mail program's one argument in the Unix form.
bool IsOneAddress(std::string_view address);
