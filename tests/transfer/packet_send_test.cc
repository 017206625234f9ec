/*
 * Follows a mail packet from packing to delivery: CompressPacket moves the files of work/TMsgs
 * into an archive in work/TComp, ConfirmDownload shows the estimate and asks, and SendPacket hands
 * the archive over. A local caller gets it in the holding directory, and with Session.Port set to
 * 1 it goes over the line named by FOSSIL_LINE. The tests steer this through the shared Session,
 * the clock and the console. FOSSIL_LINE belongs to the whole process, so each test that sets it
 * clears it again.
 */
#include <string>
#include <vector>

#include "base/door_session.h"
#include "platform/clock.h"
#include "platform/dos_dir.h"
#include "platform/dos_env.h"
#include "transfer/line_peer.h"
#include "transfer/packet_send.h"
#include "transfer/transfer_fixture.h"

namespace {

class PacketSendTest : public TransferTest {
 protected:
  // With -Z1 unzip prints just the member names, one to a line, which is the form of
  // PackerCase::listing.
  std::string Listing(const std::string& archive) {
    return RunProgram({"/usr/bin/unzip", "-Z1", archive}, dir.path(), {}, "").out;
  }
};

struct PackerCase {
  const char* name;
  int16_t mode;
  std::vector<std::string> files;
  std::string archive;
  std::string listing;
};

class PackerTest : public PacketSendTest, public ::testing::WithParamInterface<PackerCase> {};

TEST_P(PackerTest, ThePackerMovesTheDownloadIntoTheArchive) {
  const PackerCase& c = GetParam();
  for (const std::string& f : c.files) WriteFile(dir / "work/TMsgs/" + f, f + " bytes");
  Session.PacketMode = c.mode;
  // Run gives an exit code only when the function ended the run, so no value means that
  // CompressPacket returned normally.
  EXPECT_FALSE(Run(CompressPacket).has_value()) << Log();
  EXPECT_EQ(console.screen, "\nCompressing mail packet, please wait...");
  EXPECT_EQ(ListDir(dir / "work/TMsgs"), std::vector<std::string>{});
  ASSERT_EQ(ListDir(dir / "work/TComp"), std::vector<std::string>{c.archive});
  std::string listing = Listing(dir / "work/TComp/" + c.archive);
  // Members may come in any order, so the text is not compared directly. Equal length (31 for the
  // QWK row: 6 + 12 + 13) with every name present leaves no room for an extra member.
  EXPECT_EQ(listing.size(), c.listing.size());
  for (const std::string& f : c.files) EXPECT_NE(listing.find(f + "\n"), std::string::npos) << listing;
}

const PackerCase kPackerCases[] = {
    {"QWK packet", 0, {"MESSAGES.DAT", "CONTROL.DAT", "1.NDX"}, "TESTBBS.QWK", "1.NDX\nCONTROL.DAT\nMESSAGES.DAT\n"},
    {"text download", 1, {"TESTBBS.TXT"}, "TESTBBS.zip", "TESTBBS.TXT\n"},
};

INSTANTIATE_TEST_SUITE_P(PacketSend, PackerTest, ::testing::ValuesIn(kPackerCases), ByCaseName());

TEST_F(PacketSendTest, APackerThatCopiesEndsTheRun) {
  // Found in the current directory before the shipped one on PATH.
  WriteFile(dir / "tspack.bat", "cp \"${2%/*}/MESSAGES.DAT\" \"$1\"\n");
  WriteFile(dir / "work/TMsgs/MESSAGES.DAT", "x");
  Session.PacketMode = 0;
  std::optional<int> exit_code = Run(CompressPacket);
  ASSERT_TRUE(exit_code.has_value());
  std::string tail = "/c tspack.bat " + comp + "\\TESTBBS.QWK " + msgs + "\\*.*";
  // 24 is the 21 characters of "! ! Couldn't execute " plus the 3 of "\r\n!" after the tail.
  EXPECT_EQ(Log().substr(0, 24 + tail.size()), "! ! Couldn't execute " + tail + "\r\n!");
}

struct PromptCase {
  const char* name;
  int16_t minutes_left;
  int16_t permit_long;
  std::string keys;
  int result;
  int16_t hang_up_after;
  std::string after_sizes;  ///< "@" stands for the prompt
};

class PromptTest : public PacketSendTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(PromptTest, TheEstimateAndThePrompt) {
  const PromptCase& c = GetParam();
  WriteFile(dir / "work/TComp/TESTBBS.QWK", std::string(120000, 'q'));
  const std::string prompt = "Are you sure you want to download it? (Yes, No, or Hangup after) [y,n,H] -> ";
  const std::string sizes = "Compressed file is 120000 bytes long. It will take about 8.3 minutes to send.\n";
  std::string after_sizes = c.after_sizes;
  // The loop ends because the prompt itself has no "@" in it.
  for (std::size_t at; (at = after_sizes.find('@')) != std::string::npos;) after_sizes.replace(at, 1, prompt);
  Session.StartClock = ClockMilliseconds();
  clock.Advance(2 * 60 * 1000 + 500);
  // Two of the allowed minutes are used up: 8 left means 10 allowed. The extra 500 ms on the clock
  // must not change the whole minutes shown.
  Session.MinutesAllowed = static_cast<int16_t>(c.minutes_left + 2);
  Session.PermitLongDownload = c.permit_long;
  // Starting from 1 lets the 0 expected after Y show that this answer clears it.
  Session.HangUpAfter = 1;
  console.Type(c.keys);
  EXPECT_EQ(ConfirmDownload(), c.result);
  EXPECT_EQ(Session.HangUpAfter, c.hang_up_after);
  EXPECT_EQ(console.screen, "\rYou've been online 2 minutes, with " + std::to_string(c.minutes_left) +
                                " minutes remaining.\n" + sizes + after_sizes);
}

// The estimate is 8.3 minutes, so 8 minutes left are too few and 9 are enough. In the last row x,
// space, q and Esc are no answers; each brings the prompt again, which makes five prompts up to
// the N.
const PromptCase kPromptCases[] = {
    {"too little time", 8, 0, "y", 0, 1, "\nNot enough time to download!"},
    {"too little time but permitted", 8, 1, "y", 1, 0, "@Y\n"},
    {"Enter hangs up after", 9, 0, "\r", 1, 1, "@H\n"},
    {"h hangs up after", 9, 0, "h", 1, 1, "@H\n"},
    {"other keys ask again until N", 9, 0, "x q\x1bN", 0, 1, "@@@@@N\n"},
};

INSTANTIATE_TEST_SUITE_P(PacketSend, PromptTest, ::testing::ValuesIn(kPromptCases), ByCaseName());

TEST_F(PacketSendTest, NoCompressedFileEndsTheRun) {
  // A packet under another board's name does not count as the compressed file.
  WriteFile(dir / "work/TComp/OTHER.QWK", "x");
  ASSERT_TRUE(Run([] { ConfirmDownload(); }).has_value());
  EXPECT_EQ(Log().substr(0, 38), "! Couldn't find the compressed file!\r\n");
}

TEST_F(PacketSendTest, ALocalCallerGetsThePacketInTheHoldingDirectory) {
  WriteFile(dir / "work/TComp/TESTBBS.QWK", "packet");
  EXPECT_EQ(SendPacket(), 0);
  EXPECT_EQ(console.screen,
            "\rBegin recieving compressed mail packet now...\r"
            "Last read pointers updated, and compressed mail packet saved.\n");
  // The checks above hold with or without copying; only the look at the copied file is skipped.
  if (!CopyingBuilt()) GTEST_SKIP() << "file copying is not built in this tree";
  EXPECT_EQ(ReadFile(hold + "/TESTBBS.QWK"), "packet");
}

TEST_F(PacketSendTest, ARemoteCallerReceivesThePacketByZmodem) {
  std::string packet;
  // Since 7 is odd, i * 7 % 256 runs through all 256 byte values, including the control characters
  // that Zmodem has to escape.
  for (int i = 0; i < 50000; ++i) packet += static_cast<char>(i * 7 % 256);
  WriteFile(dir / "work/TComp/TESTBBS.QWK", packet);
  WriteFile(dir / "caller/.keep", "");
  Session.Port = 1;
  LinePeer caller({"rz", "-q"}, dir / "caller");
  DosSetEnv("FOSSIL_LINE", caller.LineSetting());
  int result = SendPacket();
  DosSetEnv("FOSSIL_LINE", std::nullopt);
  // Waits for rz to exit, so that the received file is complete before it is read.
  caller.Finish();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadFile(dir / "caller/TESTBBS.QWK"), packet);
  // A packet that was sent is gone from work/TComp; the next test relies on the opposite, a file
  // still there after a failed send.
  EXPECT_EQ(ListDir(dir / "work/TComp"), std::vector<std::string>{});
  EXPECT_NE(console.screen.find("\rSuccessful. Last read pointers updated.        \r\n"), std::string::npos);
}

TEST_F(PacketSendTest, AFileLeftInTheCompressedDirectoryIsAFailedSend) {
  WriteFile(dir / "work/TComp/TESTBBS.QWK", "packet");
  Session.Port = 1;
  // Not a usable line, so nothing can be delivered and the packet stays in place.
  DosSetEnv("FOSSIL_LINE", "nowhere");
  int result = SendPacket();
  DosSetEnv("FOSSIL_LINE", std::nullopt);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(console.screen,
            "\rBegin recieving compressed mail packet now...\r"
            "Unsuccessful. Last read pointers *not* updated.\r\n");
  EXPECT_EQ(ReadFile(dir / "work/TComp/TESTBBS.QWK"), "packet");
}

}  // namespace
