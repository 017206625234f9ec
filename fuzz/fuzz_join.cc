// The caller's join file and selection file, through the scan list builder and
// the writer of the new join file.
// Input: the join file, then "\n====\n", then the selection file (none when
// the separator is missing).
#include "fuzz_board.h"
#include "platform/dos_file.h"
#include "waffle/join_file.h"
#include "waffle/join_lines.h"
#include "waffle/scan_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace fuzz_board;
  Fresh();
  std::string_view input = Bytes(data, size);
  std::vector<std::string_view> parts = Split(input, "\n====\n", 2);
  bool has_selection = parts[0].size() != input.size();
  TheBoard().WriteForums({"comp.foo", "local /qn=Local", "alt.test", "junk /qn=*no*"});
  TheBoard().WriteJoin(parts[0]);
  std::error_code ignored;
  std::filesystem::remove(Session.JoinSelectFile.view(), ignored);
  if (has_selection) WriteFile(std::string(Session.JoinSelectFile.view()), parts[1]);
  Run([] {
    Session.JoinSelectStream = DosOpen(Session.JoinSelectFile.view(), "r+");
    Session.NewJoinStream = DosOpen(Session.NewJoinFile.view(), "w");
    Session.ScanListStream = DosOpen(At("tmp/TESSARY.SCN"), "wb+");
    if (Session.NewJoinStream == nullptr || Session.ScanListStream == nullptr) return;
    BuildScanList();
    // Every joined name is looked up and written back, as the area scan would.
    std::vector<std::string> names;
    for (const JoinLine& line : HeldJoinLines()) {
      if (names.size() < 32) names.push_back(line.Name);
    }
    for (const std::string& name : names) {
      Session.Area.Name = name;
      Session.Area.LastRead = "0";
      if (LookupJoin(name)) WriteJoinLine();
    }
    FinishNewJoinFile();
  });
  return 0;
}
