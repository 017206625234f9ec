// A packet file that cannot be written (here: a device that is always full)
// must end the run, never leave a packet that looks complete.
#include <unistd.h>

#include "platform/dos_file.h"
#include "qwk/plain_download.h"
#include "qwk/qwk_packet_writer.h"
#include "qwk_fixture.h"

namespace {

using DiskFullTest = QwkTest;

struct FullCase {
  const char* name;
  DownloadWriter& (*writer)();
  bool packet;    // the failing file is MESSAGES.DAT, swapped in after the start
  const char* link;  // else the file name linked to the full device
};

class FullFileTest : public DiskFullTest, public ::testing::WithParamInterface<FullCase> {
 protected:
  void SetUp() override {
    DiskFullTest::SetUp();
    ASSERT_TRUE(full_device_.Acquire(60)) << "another test held " << full_device_.path() << " for 60 s";
  }
  MachineLock full_device_{kFullDeviceLock};
};

TEST_P(FullFileTest, EveryPacketFileEndsTheRunWhenItsWriteFails) {
  const FullCase& c = GetParam();
  Session.BBSid = "TSTBBS";
  Session.MsgDir = dir / "full";
  WriteFile(std::string(Session.MsgDir.view()) + "/.keep", "");
  Session.AreaCount = "1";
  std::optional<int> code = Run([&] {
    EnterArea(1, "foo");
    DownloadWriter& writer = c.writer();
    writer.StartArea();
    if (c.packet) {
      DosClose(Session.PacketStream);
      Session.PacketStream = DosOpen("/dev/full", "ab");
    } else {
      std::string link = std::string(Session.MsgDir.view()) + "/" + c.link;
      unlink(link.c_str());
      ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
    }
    PutMessage("1", "Subject: hi\n\nA line.\n");
    Session.Area.Tally = 1;
    Session.MessageName = "1";
    writer.WriteMessage();
    writer.EndArea();
  });
  EXPECT_EQ(code, 28);
  EXPECT_NE(Log().find("! Error writing " + std::string(Session.MsgDir.view())), std::string::npos);
}

const FullCase kFullCases[] = {
    {"MESSAGES.DAT", QwkPacketWriter, true, ""},
    {"index file", QwkPacketWriter, false, "001.NDX"},
    {"CONTROL.DAT", QwkPacketWriter, false, "CONTROL.DAT"},
    {"text download", TextDownloadWriter, false, "TSTBBS.TXT"},
    {"rnews download", RnewsDownloadWriter, false, "TSTBBS.TXT"},
};

INSTANTIATE_TEST_SUITE_P(DiskFull, FullFileTest, ::testing::ValuesIn(kFullCases), ByCaseName());

}  // namespace
