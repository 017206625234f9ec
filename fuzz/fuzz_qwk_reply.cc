// A whole QWK reply messages file, imported reply by reply. The news and mail
// programs are /bin/true, so every reply is taken and nothing else runs.
// The first input byte decides whether the packet's first block is the input's
// own (odd) or this board's, put in front of the input (even), so that most
// inputs reach the replies; its second bit turns LongHeaders on.
#include "base/work_dir.h"
#include "fuzz_board.h"
#include "platform/dos_file.h"
#include "records/qwk_header.h"
#include "reply/qwk_reply.h"
#include "support/reply_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace fuzz_board;
  Fresh();
  DosSetEnv("COMSPEC", "/bin/true");
  Session.MsgDir = At("tmp") + "\\TMsgs";
  Session.CompDir = At("tmp") + "\\TComp";
  std::string packet;
  // The second bit reads QWKE lines at the head of each reply's text.
  Session.LongHeaders = size > 0 && (data[0] & 2) != 0 ? 1 : 0;
  if (size == 0 || (data[0] & 1) == 0) packet = FirstBlock("TESTBBS");
  packet.append(Bytes(data, size));
  Run([&packet] {
    PrepareWorkDir(Session.MsgDir.view());
    PrepareWorkDir(Session.CompDir.view());
    Put("tmp/TMsgs/TESTBBS.MSG", packet);
    Session.ScanListStream = DosOpen(At("tmp/TESSARY.SCN"), "wb+");
    WriteScanRecords(Session.ScanListStream, ReplyAreas(), At("news"));
    // ADD and DROP work on a join file of their own.
    Put("JOIN", "comp.lang.c 4\n");
    Session.JoinFile = At("JOIN");
    Session.NewJoinFile = At("JOIN.NEW");
    Session.NewJoinStream = DosOpen(Session.NewJoinFile.view(), "w");
    ImportReplyMessages();
  });
  return 0;
}
