/*
 * Gives a transfer test a fake fossil port, a session pointed at work directories and an
 * environment of its own. SetUp must save PATH and COMSPEC before it replaces them, and TearDown
 * puts both back before the base fixture goes.
 */
#include "transfer/transfer_fixture.h"

#include "base/door_exit.h"
#include "base/door_session.h"
#include "base/file_copy.h"
#include "platform/dos_dir.h"
#include "platform/dos_env.h"

void TransferTest::SetUp() {
  DoorTest::SetUp();
  // Keys typed by a test answer the prompts; none is type-ahead.
  console.type_ahead = false;
  FossilInstall(&fossil);
  // DOS-style work directory names, as the configuration builds them.
  msgs = dir / "work\\TMsgs";
  comp = dir / "work\\TComp";
  scan = dir / "work\\TScan";
  hold = dir / "hold";
  // A .keep file brings each directory into being, spelled with slashes here although msgs, comp
  // and scan name the same places with backslashes.
  for (const std::string& d : {dir / "work/TMsgs", dir / "work/TComp", dir / "work/TScan", hold}) {
    WriteFile(d + "/.keep", "");
  }
  StartUpSession(board, scan);
  Session.MsgDir = msgs;
  Session.CompDir = comp;
  Session.ScanDir = scan;
  Session.LocalQWKDir = hold;
  Session.Port = 0;
  Session.Bps = 2400;
  Session.MinutesAllowed = 60;
  saved_path_ = DosGetEnv("PATH");
  saved_comspec_ = DosGetEnv("COMSPEC");
  // The batch directory comes first so that its files win over others of the same name.
  DosSetEnv("PATH", std::string(TESSARY_SOURCE_DIR) + "/batch:" + saved_path_.value_or("/usr/bin:/bin"));
  DosSetEnv("COMSPEC", std::nullopt);
}

void TransferTest::TearDown() {
  DosSetEnv("PATH", saved_path_);
  DosSetEnv("COMSPEC", saved_comspec_);
  DoorTest::TearDown();
}

std::optional<int> TransferTest::Run(const std::function<void()>& body) { return RunCatchingExit(body); }

bool TransferTest::CopyingBuilt() {
  WriteFile(dir / "probe.src", "x");
  bool built = CopyFile(dir / "probe.src", dir / "probe.dst") == 0 && PathExists(dir / "probe.dst");
  DosRemove(dir / "probe.dst");
  return built;
}
