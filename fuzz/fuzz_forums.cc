// Waffle's forums file, read area line by area line.
#include "fuzz_board.h"
#include "platform/dos_file.h"
#include "waffle/forum_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace fuzz_board;
  Fresh();
  Put("waffle/system/forums", Bytes(data, size));
  Run([] {
    DosStream* file = DosOpen(At("waffle/system/forums"), "rt");
    if (file == nullptr) return;
    // This state outlives a single input, so it starts afresh here; otherwise an earlier input
    // could change how this one is read.
    ForumReader = ForumReaderState{};
    ForumEntry entry;
    // The entries are dropped: only the reading itself is exercised.
    while (ReadForumEntry(file, entry)) {
    }
    DosClose(file);
  });
  return 0;
}
