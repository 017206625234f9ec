// A Waffle message file: the date conversion on the input itself, then the
// header scan and the packing of the file into a QWK packet.
// The first input byte picks the area (even: a forum, odd: email).
#include "fuzz_pack.h"
#include "qwk/qwk_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace fuzz_board;
  Fresh();
  std::string_view input = Bytes(data, size);
  std::string date, time;
  ConvertMessageDate(input, date, time);
  if (date.size() != 8 || time.size() != 5) __builtin_trap();
  PackOneMessage(input, size > 0 && (data[0] & 1) != 0);
  return 0;
}
