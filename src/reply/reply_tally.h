// What became of the replies of one upload, for the caller's summary and the log.
#pragma once

#include <string>

enum class ReplyOutcome { kHandedOver, kDuplicate, kKept, kSkipped };

/// The counts of the upload now being imported, by outcome; each upload
/// starts from a fresh value.
struct ReplyTallyState {
  int Counts[4] = {};
};

/// The tally of the current upload.
extern ReplyTallyState ReplyTally;

/// Counts one reply.
void CountReply(ReplyOutcome outcome);
/// The counts as one line: "2 handed over, 1 duplicate skipped, ...".
std::string ReplyTallyText();
