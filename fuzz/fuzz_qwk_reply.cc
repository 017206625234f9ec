// A whole QWK reply messages file, imported reply by reply. The news and mail
// programs are /bin/true, so every reply is taken and nothing else runs.
// The first input byte decides whether the packet's first block is the input's
// own (odd) or this board's, put in front of the input (even), so that most
// inputs reach the replies; its second bit turns LongHeaders on.
#include "fuzz_board.h"
#include "platform/dos_file.h"
#include "records/qwk_header.h"
#include "records/scan_list_record.h"
#include "reply/qwk_reply.h"
#include "base/byte_fields.h"
#include "session/configuration.h"

namespace {

void WriteScanList() {
  Session.ScanListStream = DosOpen(fuzz_board::At("tmp/TESSARY.SCN"), "wb+");
  const struct {
    uint16_t number;
    const char* name;
  } areas[] = {{0, "Email Messages"}, {3, "comp.lang.c"}, {5, "local"}};
  for (const auto& a : areas) {
    ScanRecord r;
    r.Number = a.number;
    r.Name = a.name;
    r.Directory = fuzz_board::At("news");
    r.QwkName = a.number == 0 ? "Email" : "Area";
    r.LastRead = "0";
    uint8_t bytes[scan_record::kSize];
    EncodeScanRecord(r, bytes);
    DosWrite(Session.ScanListStream, bytes, sizeof bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace fuzz_board;
  Fresh();
  DosSetEnv("COMSPEC", "/bin/true");
  Session.MsgDir = At("tmp") + "\\TMsgs";
  Session.CompDir = At("tmp") + "\\TComp";
  std::string packet;
  // The second bit reads QWKE lines at the head of each reply's text.
  Session.LongHeaders = size > 0 && (data[0] & 2) != 0 ? 1 : 0;
  if (size == 0 || (data[0] & 1) == 0) {
    packet = "TESTBBS";
    packet.resize(qwk_header::kSize, ' ');
  }
  packet.append(Bytes(data, size));
  Run([&packet] {
    PrepareWorkDir(Session.MsgDir.view());
    PrepareWorkDir(Session.CompDir.view());
    Put("tmp/TMsgs/TESTBBS.MSG", packet);
    WriteScanList();
    // ADD and DROP work on a join file of their own.
    Put("JOIN", "comp.lang.c 4\n");
    Session.JoinFile = At("JOIN");
    Session.NewJoinFile = At("JOIN.NEW");
    Session.NewJoinStream = DosOpen(Session.NewJoinFile.view(), "w");
    ImportReplyMessages();
  });
  return 0;
}
