// The From address built from the static file's netnews template.
// Input: the user id, "\n", the real name, "\n", the template.
#include "fuzz_board.h"
#include "reply/hand_off_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace fuzz_board;
  Fresh();
  std::vector<std::string_view> parts = Split(Bytes(data, size), "\n", 3);
  Session.UserId = parts[0];
  Session.RealName = parts[1];
  Session.FromTemplate = parts[2];
  std::string from = ExpandFromTemplate();
  if (from.size() > 255) __builtin_trap();
  std::string line = HeaderLineText(from);
  for (char c : line) {
    if (static_cast<uint8_t>(c) < 0x20) __builtin_trap();
  }
  return 0;
}
