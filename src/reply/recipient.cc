#include "reply/recipient.h"

#include "base/ascii_case.h"
#include "base/text_trim.h"
#include "reply/hand_off_file.h"
#include "reply/hand_off_form.h"

namespace {

constexpr std::size_t kShownLimit = 60;

bool IsAddressChar(char c) {
  if (AsciiLetterOrDigit(c)) return true;
  return std::string_view(".@!%_+=- ").find(c) != std::string_view::npos;
}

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

std::string ReadToAddress(const uint8_t* block, int count, bool stop_at_crlf, RecipientCheck& check) {
  auto ends_line = [stop_at_crlf](uint8_t b) {
    return b == 0xE3 || (stop_at_crlf && (b == '\r' || b == '\n'));
  };
  int i = 0;
  for (char want : {'T', 'O', ':'}) {
    if (i >= count || ends_line(block[i]) || FoldAscii(static_cast<char>(block[i])) != want) {
      check = RecipientCheck::kNoToLine;
      return {};
    }
    ++i;
  }
  std::string written;
  for (; i < count && !ends_line(block[i]); ++i) {
    char c = static_cast<char>(TranslateIbmChar(block[i]));
    if (written.empty() && c == ' ') continue;
    written += c;
  }
  std::string address = BareAddress(written);
  // The address becomes an argument of the mail program's command line, run
  // through the command interpreter: anything but a plain address is refused.
  check = AddressIsSafe(address) ? RecipientCheck::kAllowed : RecipientCheck::kNotAllowed;
  return address;
}

bool AddressIsSafe(std::string_view address) {
  char before = ' ';
  for (char c : address) {
    if (!IsAddressChar(c)) return false;
    if (before == ' ' && c == '-') return false;
    before = c;
  }
  return true;
}
