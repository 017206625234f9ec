/*
 * Gathers what happened to each reply of an upload in the shared ReplyTally and turns it into a
 * summary line and a receipt file. BeginReceiptLine stores the place and subject, then CountReply
 * raises a counter and joins that name and the outcome into one receipt line. The summary and
 * UploadDealtWith read the counters, while SaveReceipt appends the gathered lines. It leaves them
 * in the tally, so a second call would write them again.
 */
#include "reply/reply_tally.h"

#include <ctime>

#include "base/activity_log.h"
#include "base/door_session.h"
#include "base/reply_receipts.h"
#include "base/version.h"
#include "platform/clock.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "reply/hand_off_file.h"

ReplyTallyState ReplyTally;

namespace {

std::string Count(ReplyOutcome outcome, const char* one, const char* many) {
  // The enumerator's value is the index, so Counts needs a slot for every ReplyOutcome. Zero takes
  // the plural, as in "0 replies handed over".
  int n = ReplyTally.Counts[static_cast<int>(outcome)];
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string OutcomeText(ReplyOutcome outcome, std::string_view detail) {
  std::string text;
  switch (outcome) {
    case ReplyOutcome::kHandedOver:
      text = "handed over";
      break;
    case ReplyOutcome::kDuplicate:
      text = "skipped, it was handed over before";
      break;
    case ReplyOutcome::kKept:
      text = "kept for the sysop";
      break;
    case ReplyOutcome::kSkipped:
      text = "skipped";
      break;
    case ReplyOutcome::kLeft:
      text = "not imported, left for the next upload";
      break;
  }
  // A handed-over reply's detail reads on as "handed over as <id>"; other outcomes put a colon
  // before the reason.
  if (!detail.empty()) text += outcome == ReplyOutcome::kHandedOver ? " " : ": ";
  return text + std::string(detail);
}

std::string When(const char* format) {
  char text[64];
  std::size_t n = ClockFormat(text, sizeof text, format, ClockLocalTime());
  return std::string(text, n);
}

}  // namespace

void BeginReceiptLine(std::string_view where, std::string_view subject) {
  ReplyTally.Where = ShownText(where);
  ReplyTally.Subject = ShownText(subject);
  while (!ReplyTally.Subject.empty() && ReplyTally.Subject.back() == ' ') ReplyTally.Subject.pop_back();
  ReplyTally.Open = true;
}

void CountReply(ReplyOutcome outcome, std::string_view detail) {
  ++ReplyTally.Counts[static_cast<int>(outcome)];
  // A reply the import could not name (one after an unknown area) is still told of.
  std::string line = ReplyTally.Open ? ReplyTally.Where : std::string("A later reply of the packet");
  if (ReplyTally.Open && !ReplyTally.Subject.empty()) line += ", \"" + ReplyTally.Subject + "\"";
  ReplyTally.Receipt.push_back(line + ": " + OutcomeText(outcome, ShownText(detail)) + ".");
  // Without this, an outcome reported with no new BeginReceiptLine would carry the previous
  // reply's name.
  ReplyTally.Open = false;
}

std::string ReplyTallyText() {
  return Count(ReplyOutcome::kHandedOver, "reply handed over", "replies handed over") + ", " +
         Count(ReplyOutcome::kDuplicate, "duplicate skipped", "duplicates skipped") + ", " +
         Count(ReplyOutcome::kKept, "kept for the sysop", "kept for the sysop") + ", " +
         Count(ReplyOutcome::kSkipped, "skipped", "skipped") +
         (ReplyTally.Counts[static_cast<int>(ReplyOutcome::kLeft)] == 0
              ? std::string()
              : ", " + Count(ReplyOutcome::kLeft, "left for the next upload", "left for the next upload"));
}

bool UploadDealtWith() {
  // Finished matters because an import cut off midway can also have no reply counted as left.
  return ReplyTally.Finished && ReplyTally.Counts[static_cast<int>(ReplyOutcome::kLeft)] == 0;
}

void SaveReceipt() {
  std::string path = ReceiptsPath();
  if (Session.Receipts == 0 || ReplyTally.Receipt.empty() || path.empty()) return;
  // Checked before the open, since append mode creates a missing file.
  const bool fresh = !DosExists(path);
  DosFile file(DosOpen(path, "at"));
  if (file == nullptr) {
    WriteLog(FormatScratch("! Couldn't write %s; the caller gets no receipt of these replies", path.c_str()));
    return;
  }
  std::string text;
  // Later uploads add only their own dated block beneath the existing header.
  if (fresh) {
    // The header the packet writer reads, as a message file has it.
    text = "From: TESSARY (" + std::string(kVersionText) + ")\n";
    text += "Subject: Your replies of " + When("%d %b %Y %H:%M") + "\n";
    text += "Date: " + When("%a, %d %b %Y %H:%M:%S %z") + "\n\n";
  }
  text += "Your replies of " + When("%a, %d %b %Y %H:%M") + ":\n\n";
  for (const std::string& line : ReplyTally.Receipt) text += line + "\n";
  text += "\n";
  bool written = DosPuts(file.get(), text) == 0;
  // The close comes first in the test so that it runs even after a failed write, and its own
  // failure is reported too.
  if (DosClose(file.release()) != 0 || !written) {
    WriteLog(FormatScratch("! Couldn't write %s; the caller gets no receipt of these replies", path.c_str()));
  }
}
