// What became of the replies of one upload, for the caller's summary and the log.
#pragma once

#include <string>

enum class ReplyOutcome { kHandedOver, kDuplicate, kKept, kSkipped };

/// Starts the counts of a new upload at zero.
void ResetReplyTally();
/// Counts one reply.
void CountReply(ReplyOutcome outcome);
/// The counts as one line: "2 handed over, 1 duplicate skipped, ...".
std::string ReplyTallyText();
