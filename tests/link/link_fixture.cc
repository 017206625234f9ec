/*
 * Builds a started session on the scripted driver and a clock that stands at the session's start
 * time. SetUp has to run before UseLine, which opens the port through that driver.
 */
#include "link/link_fixture.h"

#include "base/door_exit.h"
#include "base/door_session.h"
#include "link/fossil_port.h"

void LinkTest::SetUp() {
  DoorTest::SetUp();
  FossilInstall(&fossil);
  clock.Set(100000, 0);
  Session.StartClock = 100000;
  StartUpSession(board, dir / "tmp");
  Session.ScanDir = dir / "tmp/TScan";
  Session.MsgDir = dir / "tmp/TMsgs";
  Session.CompDir = dir / "tmp/TComp";
  for (const char* sub : {"TScan", "TMsgs", "TComp"}) WriteFile(dir / ("tmp/" + std::string(sub) + "/keep"), "x");
}

void LinkTest::UseLine(bool remote) {
  Session.Port = remote ? 1 : 0;
  ASSERT_TRUE(OpenPort());
  // Drops the calls made by opening, so a test sees just its own.
  fossil.calls.clear();
}

std::optional<int> LinkTest::Run(const std::function<void()>& body) { return RunCatchingExit(body); }

bool LinkTest::WorkDirsExist() const {
  return PathExists(dir / "tmp/TScan") && PathExists(dir / "tmp/TMsgs") && PathExists(dir / "tmp/TComp");
}
