// A packet directory and an area to pack from, set up as the area scan leaves
// the session for the packet writer.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "base/door_exit.h"
#include "base/door_session.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_heap.h"
#include "qwk/index_file.h"
#include "records/index_record.h"
#include "records/qwk_header.h"
#include "session/door_flow.h"
#include "test_support.h"
#include "waffle/scan_list.h"

class QwkTest : public ::testing::Test {
 protected:
  /// Every record of MESSAGES.DAT, headers and text alike, is a header's size.
  static constexpr std::size_t kRecord = qwk_header::kSize;
  /// The header that begins bytes, field by field.
  static QwkHeader DecodeHeader(std::string_view bytes) {
    return DecodeQwkHeader(reinterpret_cast<const uint8_t*>(bytes.data()));
  }
  /// An index file's bytes as the records lay them out.
  static std::string IndexBytes(std::initializer_list<IndexRecord> records) {
    std::string bytes;
    for (const IndexRecord& record : records) {
      uint8_t laid_out[index_record::kSize];
      EncodeIndexRecord(record, laid_out);
      bytes.append(reinterpret_cast<const char*>(laid_out), sizeof laid_out);
    }
    return bytes;
  }
  /// Text as a field holds it: blank-padded to the field's length.
  static std::string InField(std::string text, RecordField field) {
    text.resize(field.length, ' ');
    return text;
  }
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
  /// MESSAGES.DAT's records from number `from` (counted from 1) on.
  std::string Records(uint32_t from) const { return Packet("MESSAGES.DAT").substr((from - 1) * kRecord); }
  /// Record `number` of MESSAGES.DAT, the header of a message there.
  std::string Header(uint32_t number) const { return Records(number).substr(0, kRecord); }
  /// That header field by field.
  QwkHeader HeaderFields(uint32_t number) const { return DecodeHeader(Header(number)); }
  std::string Log() const { return board.Log(); }
  /// Runs body; the exit code when the run ended inside it.
  std::optional<int> Run(const std::function<void()>& body) { return RunCatchingExit(body); }

  ScopedTempDir dir;
  Board board{dir.path()};
  FakeClock clock;
  FakeConsole console;
};
