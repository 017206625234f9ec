// A Waffle board for the message-base tests: the session filled as start-up
// leaves it (paths, streams), with forums, join and message files written by
// each test.
#pragma once

#include <string>
#include <vector>

#include "base/door_session.h"
#include "platform/dos_file.h"
#include "records/scan_list_record.h"
#include "session/door_flow.h"
#include "test_support.h"

class MessageBaseTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    FreshBoard();
  }

  /// Start values of the door, an empty forums file and no join file.
  void FreshBoard() {
    FreshDoor(clock, console);
    console.screen.clear();
    console.errors.clear();
    WriteFile(board.ForumsFile(), "");
    std::remove(board.JoinFile().c_str());
    // The download the scan writes goes to the work directory.
    StartUpSession(board, dir / "tmp");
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
    for (const std::string& name : names) board.PutMessage(area_dir, name, "From: x\n\nbody\n");
  }

  /// Every record of TESSARY.SCN, read back from the disk.
  std::vector<ScanRecord> Records() {
    if (Session.ScanListStream != nullptr) DosFlush(Session.ScanListStream);
    return DecodeScanRecords(ReadFile(dir / "tmp/TESSARY.SCN").value_or(""));
  }

  /// The new join file as the door flow leaves it after closing every stream.
  std::string NewJoinAfterClose() {
    CloseAllStreams();
    return ReadFile(board.JoinFile() + ".NEW").value_or("<none>");
  }
};
