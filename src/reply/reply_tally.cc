#include "reply/reply_tally.h"

namespace {

int counts[4] = {};

std::string Count(ReplyOutcome outcome, const char* one, const char* many) {
  int n = counts[static_cast<int>(outcome)];
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

void ResetReplyTally() {
  for (int& n : counts) n = 0;
}

void CountReply(ReplyOutcome outcome) { ++counts[static_cast<int>(outcome)]; }

std::string ReplyTallyText() {
  return Count(ReplyOutcome::kHandedOver, "reply handed over", "replies handed over") + ", " +
         Count(ReplyOutcome::kDuplicate, "duplicate skipped", "duplicates skipped") + ", " +
         Count(ReplyOutcome::kKept, "kept for the sysop", "kept for the sysop") + ", " +
         Count(ReplyOutcome::kSkipped, "skipped", "skipped");
}
