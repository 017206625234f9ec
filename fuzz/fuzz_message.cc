// A Waffle message file: the date conversion on the input itself, then the
// header scan and the packing of the file into a QWK packet.
// The first input byte picks the area (even: a forum, odd: email).
#include "fuzz_board.h"
#include "qwk/control_files.h"
#include "qwk/index_file.h"
#include "qwk/packet_files.h"
#include "qwk/qwk_message.h"
#include "waffle/scan_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace fuzz_board;
  Fresh();
  std::string_view input = Bytes(data, size);
  std::string date, time;
  ConvertMessageDate(input, date, time);
  if (date.size() != 8 || time.size() != 5) __builtin_trap();

  bool email = size > 0 && (data[0] & 1) != 0;
  Put(email ? "area/JOE.1" : "area/1", input);
  Session.MsgDir = At("pkt");
  std::filesystem::create_directories(At("pkt"));
  Session.Area = ScanRecord();
  Session.Area.Number = email ? 0 : 1;
  Session.Area.Name = email ? "Email Messages" : "comp.foo";
  Session.Area.QwkName = email ? "Email" : "Foo";
  Session.Area.Directory = At("area");
  AreaCount = "1";
  Run([] {
    StartPacket();
    Session.Area.Tally = 1;
    Session.TotalFound = 1;
    Session.MessageName = "1";
    WriteAreaMessage();
    FlushIndexRecords();
  });
  return 0;
}
