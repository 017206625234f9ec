#include "reply/recipient.h"

#include "base/text_trim.h"
#include "reply/hand_off.h"

namespace {

constexpr std::size_t kShownLimit = 60;

std::string_view TrimBlanks(std::string_view text) { return TrimAround(text, " "); }

}  // namespace

std::string BareAddress(std::string_view recipient) {
  std::string_view text = TrimBlanks(recipient);
  // Name <addr>: the address is between the angle brackets that end the text.
  if (!text.empty() && text.back() == '>') {
    std::size_t open = text.rfind('<');
    // Only one bracketed address: "A <a> <b>" is two, and neither is picked.
    bool one = open != std::string_view::npos && text.find_first_of("<>") == open;
    if (one) return std::string(TrimBlanks(text.substr(open + 1, text.size() - open - 2)));
  }
  // addr (Name): the address is what stands before the blank and the comment.
  if (!text.empty() && text.back() == ')') {
    std::size_t open = text.find(" (");
    std::string_view address = TrimBlanks(text.substr(0, open));
    if (open != std::string_view::npos && !address.empty()) return std::string(address);
  }
  return std::string(recipient);
}

std::string ShownAddress(std::string_view recipient) {
  std::string shown = ShownText(recipient.substr(0, kShownLimit));
  if (recipient.size() > kShownLimit) shown += "...";
  return shown;
}
