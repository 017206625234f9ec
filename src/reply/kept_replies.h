// Keeping for the sysop what the door could not hand over: refused replies,
// and an upload not imported in full, in the Refused directory within the
// bounds of one upload and of one caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "reply/recipient.h"

/// Copies the hand-off file where the sysop keeps refused replies; the copy's path or "".
/// One upload keeps at most RefusedFiles files and RefusedLimit kilobytes there;
/// a reply beyond that is not kept, and the log says so.
std::string KeepHandOffFile();
/// Copies a file where the sysop keeps refused replies: written whole under a
/// temporary name, put on disk, then renamed to
/// <userid>-<yymmdd>-<hhmmss>-<kind><six unique characters><extension>.
/// Its path, or "" when it could not be kept whole (nothing is left then).
std::string KeepFileForSysop(const std::string& source, std::string_view kind = {},
                             std::string_view extension = {});
/// Keeps the hand-off file for the sysop: the caller is told why (caller_line)
/// and that it was kept, the log gets "! <log_reason>; reply kept as <path>".
/// A reply that could not be kept is counted as left for the next upload and
/// the caller and the log are told so. True when it was kept.
bool KeepReply(const std::string& caller_line, const std::string& log_reason);
/// Tells the caller and the log that the upload was not dealt with in full; a
/// local caller's reply file stays in the holding directory, a remote caller's
/// received file is kept whole in Refused (named <userid>-<stamp>-packet-...REP
/// or -text-...TXT).
void KeepUnfinishedUpload();
/// The start of the names of the caller's temporary copies in Refused.
std::string KeptTempPrefix();
/// The user id as one word that tells every user id apart, letter case aside:
/// letters (in lower case), digits and "-" as they are, any other byte as "_"
/// and two hex digits.
std::string UserIdKey();
/// What the caller and the log are told of a mail reply whose recipient is refused.
void KeepRefusedRecipient(RecipientCheck check, std::string_view address);
/// What the upload now being imported has kept among the refused replies;
/// each upload starts from a fresh value.
struct RefusedBudgetState {
  int32_t Files = 0;
  int64_t Bytes = 0;
};

/// The refused replies kept by the current upload.
extern RefusedBudgetState RefusedBudget;
/// The directory where refused hand-off files are kept.
std::string RefusedReplyDir();
/// What the caller and the log are told of a skipped reply.
void SkipReply();
