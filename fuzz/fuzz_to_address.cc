// The recipient line at the start of a reply's text, as both importers read it.
#include "fuzz_board.h"
#include "records/qwk_header.h"
#include "reply/hand_off_file.h"
#include "reply/recipient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace fuzz_board;
  Fresh();
  // The QWK importer hands over one 128-byte block, the text importer what it read.
  int count = static_cast<int>(size < qwk_header::kSize ? size : qwk_header::kSize);
  for (bool stop_at_crlf : {false, true}) {
    RecipientCheck check = RecipientCheck::kNoToLine;
    std::string address = ReadToAddress(data, count, stop_at_crlf, check);
    // An address that is let through must be one the command line can carry.
    bool allowed = check == RecipientCheck::kAllowed;
    if (allowed && !AddressIsSafe(address)) __builtin_trap();
    if (allowed) (void)HandOffCommandTail(ReplyTarget::kMail, address);
  }
  return 0;
}
