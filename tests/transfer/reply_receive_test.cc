#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/door_session.h"
#include "platform/dos_env.h"
#include "transfer/line_peer.h"
#include "transfer/reply_receive.h"
#include "transfer/transfer_fixture.h"

namespace {

struct ZipEntry {
  std::string name;
  std::string data;
  bool symlink = false;
};

uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A stored zip archive written byte by byte, so that it can hold the names a
// hostile reader program might put there.
std::string MakeZip(const std::vector<ZipEntry>& entries) {
  std::string out, central;
  for (const ZipEntry& e : entries) {
    uint32_t offset = static_cast<uint32_t>(out.size());
    uint32_t crc = Crc32(e.data), size = static_cast<uint32_t>(e.data.size());
    Put32(out, 0x04034b50);
    for (uint32_t v : {20u, 0u, 0u, 0u, 0x21u}) Put16(out, v);
    Put32(out, crc);
    Put32(out, size);
    Put32(out, size);
    Put16(out, static_cast<uint32_t>(e.name.size()));
    Put16(out, 0);
    out += e.name + e.data;
    Put32(central, 0x02014b50);
    for (uint32_t v : {0x0314u, 20u, 0u, 0u, 0u, 0x21u}) Put16(central, v);
    Put32(central, crc);
    Put32(central, size);
    Put32(central, size);
    for (uint32_t v : {static_cast<uint32_t>(e.name.size()), 0u, 0u, 0u, 0u}) Put16(central, v);
    Put32(central, (e.symlink ? 0120777u : 0100644u) << 16);
    Put32(central, offset);
    central += e.name;
  }
  uint32_t central_offset = static_cast<uint32_t>(out.size());
  out += central;
  Put32(out, 0x06054b50);
  for (uint32_t v : {0u, 0u, static_cast<uint32_t>(entries.size()), static_cast<uint32_t>(entries.size())}) {
    Put16(out, v);
  }
  Put32(out, static_cast<uint32_t>(central.size()));
  Put32(out, central_offset);
  Put16(out, 0);
  return out;
}

const std::string kGood = "\rUpload successful.                                          \n";
const std::string kBad = "\rUpload unsuccessful.                                            \n";

class ReplyReceiveTest : public TransferTest {
 protected:
  // A remote receive whose transfer delivers nothing: only what is already
  // in the TComp directory could be judged.
  int ReceiveWithDeadLine() {
    Session.Port = 1;
    DosSetEnv("FOSSIL_LINE", "nowhere");
    int result = ReceiveReplies();
    DosSetEnv("FOSSIL_LINE", std::nullopt);
    return result;
  }
  // A remote receive whose transfer program leaves one file of this name in
  // the directory it is given (none for "").
  int ReceiveDelivering(const std::string& name) {
    std::string program = dir / "bin/tsrcv.bat";
    WriteFile(program, "#!/bin/sh\n" + (name.empty() ? std::string() : "printf reply > \"$1/" + name + "\"\n"));
    chmod(program.c_str(), 0755);
    std::string path = DosGetEnv("PATH").value_or("");
    DosSetEnv("PATH", dir / "bin:" + path);
    Session.Port = 1;
    int result = ReceiveReplies();
    DosSetEnv("PATH", path);
    return result;
  }
};

struct ArrivedCase {
  const char* name;
  std::string arrived;
  int result;
  int16_t mode;
  std::string text;
};

class ReplyKindTest : public ReplyReceiveTest, public ::testing::WithParamInterface<ArrivedCase> {};

TEST_P(ReplyKindTest, TheReplyKindComesFromTheFirstFileName) {
  const ArrivedCase& c = GetParam();
  Session.PacketMode = 2;
  EXPECT_EQ(ReceiveDelivering(c.arrived), c.result);
  EXPECT_EQ(Session.PacketMode, c.mode);
  // A remote caller's line ends go out, and show locally, as CR LF.
  std::string remote_text = c.text.substr(0, c.text.size() - 1) + "\r\n";
  EXPECT_EQ(console.screen, remote_text);
}

const ArrivedCase kArrivedCases[] = {
    {"nothing", "", 1, 2, kBad},
    {"a QWK reply", "TESTBBS.REP", 0, 0, kGood},
    {"a QWK reply in lower case", "testbbs.rep", 0, 0, kGood},
    {"a text reply in mixed case", "TestBbs.Txt", 0, 1, kGood},
    {"an archive of another kind", "TESTBBS.ZIP", 1, 2, kBad},
    {"a reply for another board", "OTHER.REP", 1, 2, kBad},
};

INSTANTIATE_TEST_SUITE_P(ReplyReceive, ReplyKindTest, ::testing::ValuesIn(kArrivedCases), ByCaseName());

// A file left by an earlier upload is never taken for this one: with rz, which
// never overwrites, a second upload of the same name would otherwise pass for
// a success and import the first one again.
class EarlierUploadTest : public ReplyReceiveTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EarlierUploadTest, OnlyAFileThisReceiveLeavesCounts) {
  const char* left = GetParam();
  WriteFile(dir / "work/TComp/" + left, "from an earlier upload");
  WriteFile(dir / "work/TMsgs/TESTBBS.MSG", "from an earlier upload");
  EXPECT_EQ(ReceiveWithDeadLine(), 1);
  EXPECT_EQ(console.screen, kBad.substr(0, kBad.size() - 1) + "\r\n");
  EXPECT_EQ(ListDir(dir / "work/TComp"), std::vector<std::string>{});
  EXPECT_EQ(ListDir(dir / "work/TMsgs"), std::vector<std::string>{});
  // A stale file that a directory search would return first does not hide the new one.
  WriteFile(dir / "work/TComp/AAAA.ZIP", "from an earlier upload");
  EXPECT_EQ(ReceiveDelivering("TESTBBS.REP"), 0);
  EXPECT_EQ(ListDir(dir / "work/TComp"), std::vector<std::string>{"TESTBBS.REP"});
}

INSTANTIATE_TEST_SUITE_P(ReplyReceive, EarlierUploadTest, ::testing::Values("TESTBBS.REP", "AAAA.ZIP"),
                         [](const ::testing::TestParamInfo<const char*>& param) { return CaseName(param.param); });

TEST_F(ReplyReceiveTest, ALowerCaseReplyPacketArrivesByZmodemAndUnpacks) {
  WriteFile(dir / "caller/mybbs.rep", MakeZip({{"MYBBS.MSG", "reply messages"}}));
  Session.BBSid = "MYBBS";
  Session.Port = 1;
  LinePeer caller({"sz", "-q", "mybbs.rep"}, dir / "caller");
  DosSetEnv("FOSSIL_LINE", caller.LineSetting());
  int result = ReceiveReplies();
  DosSetEnv("FOSSIL_LINE", std::nullopt);
  EXPECT_EQ(caller.Finish(), 0);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(Session.PacketMode, 0);
  EXPECT_EQ(ListDir(dir / "work/TComp"), std::vector<std::string>{"mybbs.rep"});
  // The door's name for the packet is MYBBS.REP: it is found in any letter case.
  EXPECT_EQ(UnpackReplies(), 0);
  EXPECT_EQ(ReadFile(dir / "work/TMsgs/MYBBS.MSG"), "reply messages");
}

TEST_F(ReplyReceiveTest, TheUnpackerWritesOnlyIntoTheMessagesDirectory) {
  WriteFile(dir / "work/TComp/testbbs.rep",
            MakeZip({{"../escape.txt", "out"},
                     {"deep/../../../escape2.txt", "out"},
                     {"TESTBBS.LNK", "/etc/passwd", true},
                     {"reader/TESTBBS.MSG", "reply messages"}}));
  EXPECT_EQ(UnpackReplies(), 0);
  EXPECT_EQ(ReadFile(dir / "work/TMsgs/TESTBBS.MSG"), "reply messages");
  EXPECT_FALSE(PathExists(dir / "work/escape.txt"));
  EXPECT_FALSE(PathExists(dir / "escape2.txt"));
  EXPECT_FALSE(PathExists(dir / "work/TMsgs/TESTBBS.LNK"));
  EXPECT_EQ(console.screen, "Decompressing mail packet, please wait...");
}

TEST_F(ReplyReceiveTest, APacketWithoutTheMessagesFileEmptiesBothWorkDirectories) {
  WriteFile(dir / "work/TComp/TESTBBS.REP", MakeZip({{"OTHER.MSG", "x"}}));
  EXPECT_EQ(UnpackReplies(), 1);
  EXPECT_EQ(ListDir(dir / "work/TComp"), std::vector<std::string>{});
  EXPECT_EQ(ListDir(dir / "work/TMsgs"), std::vector<std::string>{});
  EXPECT_EQ(console.screen, "Decompressing mail packet, please wait...Couldn't find proper .MSG file!\n"
                            "Your reply file stays where it is, for your next upload.\n");
  EXPECT_EQ(Log(), "! Couldn't find proper .MSG file\r\n! Upload not imported in full: TESTBBS.REP stays in " + hold +
                       " for the next upload\r\n");
}

TEST_F(ReplyReceiveTest, ALocalCallerPrefersTheReplyPacket) {
  if (!CopyingBuilt()) GTEST_SKIP() << "file copying is not built in this tree";
  WriteFile(hold + "/testbbs.rep", "packet");
  WriteFile(hold + "/TESTBBS.TXT", "text");
  EXPECT_EQ(ReceiveReplies(), 0);
  EXPECT_EQ(Session.PacketMode, 0);
  EXPECT_EQ(ListDir(dir / "work/TComp").size(), 1u);
  EXPECT_TRUE(PathExists(hold + "/testbbs.rep")) << "the holding directory keeps its file";
}

// A work file of the door's own in the way (left by an import that stopped
// early) is replaced: nobody is asked at the console on the caller's behalf.
TEST_F(ReplyReceiveTest, AFileInTheWayOfTheTextReplyIsReplacedWithoutAQuestion) {
  WriteFile(dir / "work/TComp/TESTBBS.TXT", "the new reply");
  WriteFile(dir / "work/TMsgs/TESTBBS.TXT", "left by the last import");
  Session.PacketMode = 1;
  Session.Port = 1;
  EXPECT_EQ(UnpackReplies(), 0);
  EXPECT_EQ(ReadFile(dir / "work/TMsgs/TESTBBS.TXT"), "the new reply");
  EXPECT_EQ(console.screen.find("Overwrite"), std::string::npos) << console.screen;
  if (!CopyingBuilt()) return;
  WriteFile(hold + "/TESTBBS.REP", "held packet");
  WriteFile(dir / "work/TComp/TESTBBS.REP", "left over");
  Session.Port = 0;
  EXPECT_EQ(ReceiveReplies(), 0);
  EXPECT_EQ(ReadFile(dir / "work/TComp/TESTBBS.REP"), "held packet");
  EXPECT_EQ(console.screen.find("Overwrite"), std::string::npos) << console.screen;
}

TEST_F(ReplyReceiveTest, ALocalCallerWithoutAReply) {
  EXPECT_EQ(ReceiveReplies(), 1);
  EXPECT_EQ(console.screen, "Couldn't find reply file!\n");
  EXPECT_EQ(Log(), "! Couldn't find reply file (on local)\r\n");
}

}  // namespace
