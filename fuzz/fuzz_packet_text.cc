// A message file packed with every packet setting on: MIME and character set
// decoding into code page 437, QWKE lines, the personal index. The converted
// text must never hold a byte that ends or breaks a QWK text (Ctrl-Z, NUL,
// the E3h line end) unless it is the input itself, left as it was.
// The first input byte picks the area (even: a forum, odd: email).
#include "fuzz_pack.h"
#include "qwk/mime_body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace fuzz_board;
  Fresh();
  std::string_view input = Bytes(data, size);
  std::string converted = MessageAsCp437(input);
  if (converted.find_first_of(std::string_view("\x1A\0\xE3", 3)) != std::string::npos && converted != input) {
    __builtin_trap();
  }
  Session.PacketCharset = 437;
  Session.LongHeaders = 1;
  Session.PersonalIndex = 1;
  PackOneMessage(input, size > 0 && (data[0] & 1) != 0);
  return 0;
}
