// The configuration file and Waffle's static file, read as start-up reads them.
// Input: the configuration file, then "\n====\n", then the static file.
#include "fuzz_board.h"
#include "platform/dos_env.h"
#include "session/configuration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace fuzz_board;
  Fresh();
  std::vector<std::string_view> parts = Split(Bytes(data, size), "\n====\n", 2);
  // Whatever the input says, the directories, the log and the user directory
  // stay inside the board: the lines appended last win, and the input cannot
  // hide them behind a Ctrl-Z.
  Put("tessary.cfg", WithoutCtrlZ(parts[0]) + "\nScanDir=" + At("tmp") + "\nMsgDir=" + At("tmp") +
                         "\nCompDir=" + At("tmp") + "\nLogFile=" + At("tessary.log") + "\n");
  Put("waffle/system/static", WithoutCtrlZ(parts[1]) + "\nuser: " + At("waffle/user") + "\n");
  Put("waffle/user/JOE/JOIN", "comp.foo 0\n");
  DosSetEnv("TESSARY", At("tessary.cfg"));
  DosSetEnv("WAFFLE", At("waffle/system/static"));
  Run([] { ReadConfiguration(); });
  return 0;
}
