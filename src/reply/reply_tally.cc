/*
 * Counters are indexed by the outcome's enum value and printed in one fixed-order line, zeros
 * included; nothing here clears them, so a new upload has to start by assigning a fresh
 * ReplyTallyState to ReplyTally.
 */
#include "reply/reply_tally.h"

ReplyTallyState ReplyTally;

namespace {

std::string Count(ReplyOutcome outcome, const char* one, const char* many) {
  int n = ReplyTally.Counts[static_cast<int>(outcome)];
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void CountReply(ReplyOutcome outcome) { ++ReplyTally.Counts[static_cast<int>(outcome)]; }

std::string ReplyTallyText() {
  return Count(ReplyOutcome::kHandedOver, "reply handed over", "replies handed over") + ", " +
         Count(ReplyOutcome::kDuplicate, "duplicate skipped", "duplicates skipped") + ", " +
         Count(ReplyOutcome::kKept, "kept for the sysop", "kept for the sysop") + ", " +
         Count(ReplyOutcome::kSkipped, "skipped", "skipped");
}
