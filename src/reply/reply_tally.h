// What became of the replies of one upload, for the caller's summary, the log
// and the receipt the caller's next packet carries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class ReplyOutcome {
  kHandedOver,
  kDuplicate,
  kKept,
  kSkipped,
  kLeft,  // neither handed over nor kept: it stays in the packet for the next upload
};

/// The counts of the upload now being imported, by outcome, and its receipt
/// lines; each upload starts from a fresh value.
struct ReplyTallyState {
  int Counts[5] = {};
  /// Where the reply being imported goes and its subject, until its outcome.
  std::string Where, Subject;
  bool Open = false;
  /// One line a reply: where, subject, what became of it.
  std::vector<std::string> Receipt;
  /// Set once the import has come to the end of the upload, or refused it
  /// whole; with no reply left, the upload has been dealt with.
  bool Finished = false;
};

/// The tally of the current upload.
extern ReplyTallyState ReplyTally;

/// Names the reply now being imported for its receipt line: its newsgroup or
/// recipient, and its subject.
void BeginReceiptLine(std::string_view where, std::string_view subject);
/// Counts one reply, and ends its receipt line with the outcome; detail says
/// more (the Message-ID it was posted as, why it was kept or skipped).
void CountReply(ReplyOutcome outcome, std::string_view detail = {});
/// The counts as one line: "2 handed over, 1 duplicate skipped, ...".
std::string ReplyTallyText();
/// With Receipts=Yes, adds the upload's receipt lines, under its date, to the
/// caller's receipts file for the next QWK packet.
void SaveReceipt();
/// True when every reply of the upload was handed over, skipped or kept: the
/// upload need not be sent again.
bool UploadDealtWith();
