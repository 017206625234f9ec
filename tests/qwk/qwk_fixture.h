// A packet directory and an area to pack from, set up as the area scan leaves
// the session for the packet writer.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_heap.h"
#include "qwk/index_file.h"
#include "base/door_exit.h"
#include "session/door_flow.h"
#include "base/door_session.h"
#include "test_support.h"
#include "waffle/scan_list.h"

class QwkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshDoor(clock, console);
    clock.SetLocalTime(2026, 12, 21, 0, 9, 5, 7);
    WriteFile(dir / "pkt/.keep", "");
    StartUpSession(board, dir / "pkt");
    Session.BBSname = "Test Board";
    Session.BBSlocation = "Testville";
    Session.BBSphone = "555-0100";
    Session.BBSsysop = "Jane Doe, Sysop";
    Session.BBSid = "tstBbs";
    Session.UserId = "joe";
    Session.AreaCount = "2";
  }
  void TearDown() override {
    DosSetHeapLimit(SIZE_MAX);
    LeaveDoor();
  }

  /// Makes area `number` current, with its message files in dir/area<number>.
  void EnterArea(uint16_t number, const std::string& qwk_name, float tally = 0) {
    ::EnterArea(number, number == 0 ? "Email Messages" : "comp." + qwk_name, qwk_name, AreaDir(number), tally);
  }
  std::string AreaDir(uint16_t number) const { return dir / ("area" + std::to_string(number)); }
  /// Writes a message file of the current area (email files get the user's name).
  void PutMessage(const std::string& name, const std::string& bytes) {
    std::string file = Session.Area.Number == 0 ? "joe." + name : name;
    WriteFile(AreaDir(Session.Area.Number) + "/" + file, bytes);
  }
  /// Packs one message as the scan does: Tally raised first.
  void Pack(const std::string& name) { PackMessage(name); }
  std::string Packet(const std::string& name) const {
    return ReadFile(std::string(Session.MsgDir.view()) + "/" + name).value_or("<none>");
  }
  std::string Log() const { return board.Log(); }
  /// Runs body; the exit code when the run ended inside it.
  std::optional<int> Run(const std::function<void()>& body) { return RunCatchingExit(body); }

  ScopedTempDir dir;
  Board board{dir.path()};
  FakeClock clock;
  FakeConsole console;
};
