// A Waffle board for the message-base tests: the session filled as start-up
// leaves it (paths, streams), with forums, join and message files written by
// each test.
#pragma once

#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "records/scan_list_record.h"
#include "session/door_flow.h"
#include "base/door_session.h"
#include "test_support.h"

class MessageBaseTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    FreshBoard();
  }

  void TearDown() override {
    CloseAllStreams();
    DoorTest::TearDown();
  }

  /// Start values of the door, an empty forums file and no join file.
  void FreshBoard() {
    CloseAllStreams();
    ResetDoor();
    console.screen.clear();
    console.errors.clear();
    WriteFile(dir / "waffle/system/forums", "");
    std::remove((dir / "waffle/user/JOE/JOIN").c_str());
    Session.UserId = "JOE";
    Session.UserDir = dir / "waffle/user";
    Session.StaticFile = dir / "waffle/system/static";
    Session.ForumsFile = "forums";
    Session.JoinFile = dir / "waffle/user/JOE/JOIN";
    Session.JoinSelectFile = dir / "waffle/user/JOE/JOIN.TS";
    Session.NewJoinFile = dir / "waffle/user/JOE/JOIN.NEW";
    Session.LogFile = dir / "tessary.log";
    // The download the scan writes goes to the work directory.
    Session.MsgDir = dir / "tmp";
    Session.BBSid = "TESTBBS";
    Session.MaxMsgsPer = 100;
    Session.MaxMsgsTotal = 500;
    Session.PacketMode = 1;
  }

  /// Opens the streams as start-up does; the selection stream only when its file exists.
  void OpenStreams() {
    Session.JoinSelectStream = DosOpen(Session.JoinSelectFile.view(), "r");
    Session.NewJoinStream = DosOpen(Session.NewJoinFile.view(), "wb");
    Session.ScanListStream = DosOpen(dir / "tmp/TESSARY.SCN", "wb+");
    ASSERT_NE(Session.NewJoinStream, nullptr);
    ASSERT_NE(Session.ScanListStream, nullptr);
  }

  /// Message files named by number in an area directory under news/.
  void WriteMessages(const std::string& area_dir, const std::vector<std::string>& names) {
    for (const std::string& name : names) WriteFile(dir / ("news/" + area_dir + "/" + name), "From: x\n\nbody\n");
  }

  /// Every record of TESSARY.SCN, read back from the disk.
  std::vector<ScanRecord> Records() {
    if (Session.ScanListStream != nullptr) DosFlush(Session.ScanListStream);
    std::vector<ScanRecord> records;
    std::string bytes = ReadFile(dir / "tmp/TESSARY.SCN").value_or("");
    for (std::size_t at = 0; at + scan_record::kSize <= bytes.size(); at += scan_record::kSize) {
      ScanRecord r;
      DecodeScanRecord(reinterpret_cast<const uint8_t*>(bytes.data() + at), r);
      records.push_back(r);
    }
    return records;
  }

  /// The log with its DOS line ends read as "\n".
  std::string LogLines() const {
    std::string text = Log();
    std::string lines;
    for (char c : text) {
      if (c != '\r') lines += c;
    }
    return lines;
  }

  /// The new join file as the door flow leaves it after closing every stream.
  std::string NewJoinAfterClose() {
    CloseAllStreams();
    return ReadFile(dir / "waffle/user/JOE/JOIN.NEW").value_or("<none>");
  }
};
