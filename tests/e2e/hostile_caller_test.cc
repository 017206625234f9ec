// A hostile caller against the real door: reply archives and ZMODEM uploads
// with crafted names. Whatever arrives, nothing outside the door's own
// directories changes and nothing the caller planted is left after the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "e2e/pty_caller.h"
#include "reply/reply_fixture.h"
#include "reply_e2e/reply_e2e_fixture.h"
#include "support/menu_prompt.h"

namespace {

std::size_t FileSize(const std::string& path) { return ReadFile(path).value_or("").size(); }

const std::vector<std::string> kLocal = {"/UJOE", "/BLOCAL", "Joe", "Caller"};
// From the TMsgs or TComp directory, a name read as a path lands on the victim.
constexpr char kReachesVictim[] = "\\..\\..\\victim";

class HostileCallerTest : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    AddRecordingHandOffs();
    WriteFile(dir / "victim", "the sysop's file");
    WriteFile(dir / "caller/.keep", "");
  }

  // Everything the door has no business changing, with the victim's bytes.
  // The local reply (renamed once imported), the caller's record of replies
  // sent and the receipt for the caller's next packet are the door's own.
  std::set<std::string> Outside() const {
    std::set<std::string> tree =
        TreeBelow(dir.path(), {"tmp", "tessary.log", "handoff.rec", "caller", "hold/TESTBBS.REP", "hold/TESTBBS.RE~",
                               "waffle/user/JOE/JOIN.NEW", "waffle/user/JOE/TESSARY.RPL",
                               "waffle/user/JOE/TESSARY.RCT"});
    tree.insert("victim holds " + ReadFile(dir / "victim").value_or("nothing"));
    return tree;
  }
  void TakeStock() { before_ = Outside(); }
  void ExpectNothingChangedOrLeft() const {
    EXPECT_EQ(Outside(), before_);
    EXPECT_TRUE(WorkDirsGone()) << ListDir(dir / "tmp").size();
  }
  std::string GoodReply() const {
    return FirstBlock("TESTBBS") + ReplyHeader(' ', "2", "ALL", "Re: Chat", "2") + TextBlocks("Still here.\xE3");
  }

  // The door on the pty as a remote caller's line, at its menu.
  void StartRemote() {
    ASSERT_TRUE(caller.Start({"/UJOE", "/P1", "/B19200", "Joe", "Caller"}, dir.path(), DoorEnv()));
    ASSERT_TRUE(caller.WaitFor(kMenuPrompt)) << caller.Received() << caller.LocalErrors();
  }
  // Asks for an upload; the caller's sz sends the file called name.
  std::unique_ptr<CallerProgram> StartUpload(const std::string& name) {
    caller.Send("u");
    EXPECT_TRUE(caller.WaitFor("Begin uploading reply packet (TESTBBS.REP or TESTBBS.TXT)..."));
    return std::make_unique<CallerProgram>(std::vector<std::string>{"sz", "-q", name}, dir / "caller",
                                           caller.MasterFd());
  }
  // Back at the menu, the caller quits and the door ends well.
  void QuitFromMenu() {
    ASSERT_TRUE(caller.WaitFor(kMenuPrompt, 15000)) << caller.Received() << LogLines();
    caller.Send("q");
    EXPECT_EQ(caller.WaitExit(), 0) << LogLines();
  }

  PtyCaller caller;
  std::set<std::string> before_;
};

// Names an offline reader on Unix may store: unzip keeps the backslashes and
// the leading dots as they are.
TEST_F(HostileCallerTest, ArchiveNamesAreNeverPaths) {
  ForgedArchive(dir / "hold/TESTBBS.REP",
                {{kReachesVictim, "planted"},
                 {".hidden", "planted"},
                 {"ctl\x01name", "planted"},
                 {"TESTBBS.MSG", GoodReply()}},
                dir / "stage");
  TakeStock();
  ProcessResult run = RunLocal(kLocal, "uq");
  EXPECT_EQ(run.exit_code, 0) << run.out << LogLines();
  EXPECT_NE(Recorded().find("Still here."), std::string::npos) << Recorded() << run.out;
  ExpectNothingChangedOrLeft();
  // A second run on the same node finds nothing to take a name from either.
  run = RunLocal(kLocal, "q");
  EXPECT_EQ(run.exit_code, 0) << run.out;
  ExpectNothingChangedOrLeft();
}

// rz in its restricted mode takes a name with backslashes as it is.
TEST_F(HostileCallerTest, ZmodemUploadNamesAreNeverPaths) {
  WriteFile(dir / ("caller/" + std::string(kReachesVictim)), "planted");
  TakeStock();
  StartRemote();
  StartUpload(kReachesVictim)->Wait(15000);
  ASSERT_TRUE(caller.WaitFor("\rUpload unsuccessful.", 15000)) << caller.Received() << LogLines();
  QuitFromMenu();
  EXPECT_EQ(Recorded(), "");
  ExpectNothingChangedOrLeft();
}

// A packet that expands far beyond its size is refused before it fills the
// disk, with a line that says why; the caller's good replies are not harmed
// by anything but the refusal.
TEST_F(HostileCallerTest, AReplyOverTheLimitIsRefusedUnpacked) {
  WriteConfig("QWKwelcome=" + dir.path() + "/bulletins/welcome.txt\nReplyLimit=64\n");
  Zip(dir / "hold/TESTBBS.REP", {{"TESTBBS.MSG", GoodReply() + std::string(2 * 1024 * 1024, ' ')}});
  ASSERT_LT(ReadFile(dir / "hold/TESTBBS.REP").value_or("").size(), 64u * 1024);
  TakeStock();
  ProcessResult run = RunLocal(kLocal, "uq");
  EXPECT_EQ(run.exit_code, 0) << run.out << LogLines();
  EXPECT_NE(run.out.find("Replies of 64 kB or more are not taken here.\n"), std::string::npos) << run.out;
  EXPECT_NE(LogLines().find("! Reply refused: 64 kB or more\n"), std::string::npos) << LogLines();
  EXPECT_EQ(Recorded(), "");
  ExpectNothingChangedOrLeft();
}

// Replies the news program will not take are kept for the sysop, but one
// upload keeps only so many; the rest are dropped, and the log says so.
TEST_F(HostileCallerTest, OneUploadKeepsOnlySoManyRefusedReplies) {
  WriteConfig("QWKwelcome=" + dir.path() + "/bulletins/welcome.txt\nRefusedFiles=3\nRefusedLimit=64\n");
  AddProgram("rnews", "cat >/dev/null\nexit 1\n");
  std::string packet = FirstBlock("TESTBBS");
  for (int n = 0; n < 8; ++n) {
    packet += ReplyHeader(' ', "2", "ALL", "Refused " + std::to_string(n), "2") + TextBlocks("Not taken.\xE3");
  }
  Zip(dir / "hold/TESTBBS.REP", {{"TESTBBS.MSG", packet}});
  ProcessResult run = RunLocal(kLocal, "uq");
  EXPECT_EQ(run.exit_code, 0) << run.out << LogLines();
  EXPECT_EQ(ListDir(dir / "tmp/Refused").size(), 3u) << LogLines();
  std::string log = LogLines();
  std::size_t dropped = 0;
  for (std::size_t at = 0; (at = log.find("! Refused already holds 3 replies", at)) != std::string::npos; ++at) ++dropped;
  EXPECT_EQ(dropped, 5u) << log;
  // A new upload starts its own count.
  Zip(dir / "hold/TESTBBS.REP", {{"TESTBBS.MSG", packet}});
  run = RunLocal(kLocal, "uq");
  EXPECT_EQ(ListDir(dir / "tmp/Refused").size(), 6u) << LogLines();
}

// A messages file that fails its CRC check is damaged text: the packet is
// refused whole and kept for the sysop, and not one of its replies is posted.
TEST_F(HostileCallerTest, APacketFailingItsCrcCheckIsRefused) {
  std::string replies = GoodReply();
  for (int n = 0; n < 20; ++n) replies += ReplyHeader(' ', "2", "ALL", "More", "2") + TextBlocks("Still more.\xE3");
  WriteFile(dir / "stage/TESTBBS.MSG", replies);
  ProcessResult zipped =
      RunProgram({"/usr/bin/env", "zip", "-q", "-j", "-0", dir / "hold/TESTBBS.REP", dir / "stage/TESTBBS.MSG"},
                 dir.path(), {}, "", 10);
  ASSERT_EQ(zipped.exit_code, 0) << zipped.err;
  // One byte of the stored text changed: the CRC in the archive no longer fits.
  std::string archive = ReadFile(dir / "hold/TESTBBS.REP").value_or("");
  std::size_t at = archive.find("Still more.");
  ASSERT_NE(at, std::string::npos);
  archive[at] = 'X';
  WriteFile(dir / "hold/TESTBBS.REP", archive);
  ProcessResult run = RunLocal(kLocal, "uq");
  EXPECT_EQ(run.exit_code, 0) << run.out << LogLines();
  EXPECT_EQ(Recorded(), "");
  EXPECT_NE(run.out.find("The reply packet is damaged (it fails the archive's check); no reply of it is taken."),
            std::string::npos)
      << run.out;
  EXPECT_NE(LogLines().find("! Reply packet damaged (it fails the archive's check); kept as "), std::string::npos)
      << LogLines();
  ASSERT_EQ(ListDir(dir / "tmp/Refused").size(), 1u);
  EXPECT_EQ(ReadFile(dir / "tmp/Refused/" + ListDir(dir / "tmp/Refused")[0]), archive);
}

// Refused is bounded for each caller over all uploads too, in files and in
// bytes; what is dropped is logged, and another caller's files do not count.
struct RefusedBoundCase {
  const char* name;
  const char* setting;
  std::size_t most_files;
  std::size_t most_bytes;
};

class RefusedPerCallerTest : public HostileCallerTest, public ::testing::WithParamInterface<RefusedBoundCase> {};

TEST_P(RefusedPerCallerTest, RefusedHoldsOnlySoMuchOfOneCallerOverAllUploads) {
  WriteConfig("QWKwelcome=" + dir.path() + "/bulletins/welcome.txt\n" + GetParam().setting + "\n");
  AddProgram("rnews", "cat >/dev/null\nexit 1\n");
  WriteFile(dir / "tmp/Refused/SAM-260101-101010-abcdef", std::string(4096, 's'));
  std::string packet = FirstBlock("TESTBBS");
  for (int n = 0; n < 3; ++n) {
    packet += ReplyHeader(' ', "2", "ALL", "Refused " + std::to_string(n), "2") + TextBlocks("Not taken.\xE3");
  }
  for (int upload = 0; upload < 3; ++upload) {
    Zip(dir / "hold/TESTBBS.REP", {{"TESTBBS.MSG", packet}});
    ProcessResult run = RunLocal(kLocal, "uq");
    ASSERT_EQ(run.exit_code, 0) << run.out << LogLines();
  }
  std::vector<std::string> held = ListDir(dir / "tmp/Refused");
  std::size_t joes = 0, bytes = 0;
  for (const std::string& name : held) {
    if (name.rfind("JOE-", 0) != 0) continue;
    ++joes;
    bytes += FileSize(dir / ("tmp/Refused/" + name));
  }
  EXPECT_LE(joes, GetParam().most_files) << LogLines();
  EXPECT_LE(bytes, GetParam().most_bytes) << LogLines();
  EXPECT_GE(joes, 1u) << LogLines();
  EXPECT_NE(LogLines().find(" of JOE; one of "), std::string::npos) << LogLines();
  EXPECT_EQ(ReadFile(dir / "tmp/Refused/SAM-260101-101010-abcdef"), std::string(4096, 's'));
}

const RefusedBoundCase kRefusedBounds[] = {
    // Nine refused replies in three uploads, each upload's own bound far off.
    {"Files", "RefusedUserFiles=4", 4, 1024 * 1024},
    {"Kilobytes", "RefusedUserLimit=1", 9, 1024},
};

INSTANTIATE_TEST_SUITE_P(Hostile, RefusedPerCallerTest, ::testing::ValuesIn(kRefusedBounds),
                         [](const ::testing::TestParamInfo<RefusedBoundCase>& param) { return param.param.name; });

// An encrypted member would have unzip ask for a password; it never asks, and
// the caller's keys go to the door's menu.
TEST_F(HostileCallerTest, AnEncryptedPacketAsksForNothing) {
  WriteFile(dir / "stage/TESTBBS.MSG", GoodReply());
  ProcessResult zipped =
      RunProgram({"/usr/bin/env", "zip", "-q", "-j", "-P", "secret", dir / "caller/TESTBBS.REP", dir / "stage/TESTBBS.MSG"},
                 dir.path(), {}, "", 10);
  ASSERT_EQ(zipped.exit_code, 0) << zipped.err;
  TakeStock();
  StartRemote();
  StartUpload("TESTBBS.REP")->Wait(15000);
  ASSERT_TRUE(caller.WaitFor("\rUpload successful.", 15000)) << caller.Received() << LogLines();
  caller.Send("zz");  // keys no menu choice takes
  QuitFromMenu();
  EXPECT_EQ(Recorded(), "");
  EXPECT_EQ(Outside(), before_);
  // It did not unpack: the sysop gets the packet whole, and nothing else stays.
  ASSERT_EQ(ListDir(dir / "tmp"), std::vector<std::string>{"Refused"});
  std::vector<std::string> kept = ListDir(dir / "tmp/Refused");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadFile(dir / ("tmp/Refused/" + kept[0])), ReadFile(dir / "caller/TESTBBS.REP"));
}

// rz is bounded the same way: an upload that would not end is cut at the
// limit and refused.
TEST_F(HostileCallerTest, AnUploadOverTheLimitIsRefused) {
  WriteConfig("QWKwelcome=" + dir.path() + "/bulletins/welcome.txt\nReplyLimit=64\n");
  WriteFile(dir / "caller/TESTBBS.REP", std::string(512 * 1024, 'x'));
  TakeStock();
  StartRemote();
  std::unique_ptr<CallerProgram> sz = StartUpload("TESTBBS.REP");
  // The caller's sender never hears from the ended receiver again; it is
  // stopped as a caller would stop it, before its retries reach the menu.
  for (int waited = 0; waited < 15000 && FileSize(dir / "tmp/TComp/TESTBBS.REP") < 64 * 1024; waited += 20) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A receiver that has written exactly up to the bound is ended by the next
  // byte it writes: the sender goes on a moment longer so that it comes (the
  // door purges what arrives in the two seconds after it takes the line back).
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  sz->Kill();
  ASSERT_TRUE(caller.WaitFor("Replies of 64 kB or more are not taken here.\r\n", 15000))
      << caller.Received() << LogLines();
  ASSERT_TRUE(caller.WaitFor("Upload unsuccessful.", 5000)) << caller.Received();
  QuitFromMenu();
  ExpectNothingChangedOrLeft();
}

// ZMODEM lets a sender offer file after file; one upload takes one reply
// file, and a sender that goes on is ended at the second, with none of its
// replies taken.
TEST_F(HostileCallerTest, AnUploadOfManyFilesIsEndedAtTheSecond) {
  WriteFile(dir / "stage/TESTBBS.MSG", GoodReply());
  Zip(dir / "caller/TESTBBS.REP", {{"TESTBBS.MSG", GoodReply()}});
  std::vector<std::string> argv = {"sz", "-q", "TESTBBS.REP"};
  for (int n = 0; n < 40; ++n) {
    WriteFile(dir / ("caller/more" + std::to_string(n)), std::string(200 * 1024, static_cast<char>('a' + n % 26)));
    argv.push_back("more" + std::to_string(n));
  }
  TakeStock();
  StartRemote();
  caller.Send("u");
  ASSERT_TRUE(caller.WaitFor("Begin uploading reply packet (TESTBBS.REP or TESTBBS.TXT)..."));
  CallerProgram sz(argv, dir / "caller", caller.MasterFd());
  // The caller's sender never hears from the ended receiver again; it is
  // stopped as a caller would stop it, once the second file has begun.
  for (int waited = 0; waited < 20000 && ListDir(dir / "tmp/TComp").size() < 2; waited += 20) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  sz.Kill();
  ASSERT_TRUE(caller.WaitFor("Upload unsuccessful.", 15000)) << caller.Received() << LogLines();
  // Far fewer than the 40 files offered ever reached the door.
  EXPECT_LE(ListDir(dir / "tmp/TComp").size(), 20u) << LogLines();
  QuitFromMenu();
  EXPECT_EQ(Recorded(), "");
  EXPECT_NE(LogLines().find("more than one file sent; the upload was ended"), std::string::npos) << LogLines();
  ExpectNothingChangedOrLeft();
}

// Anyone who can write to the spool can link a file of the system in; the
// door takes only regular files of the message base itself.
TEST_F(HostileCallerTest, LinkedFilesNeverReachThePacket) {
  WriteFile(dir / "secret", "Secret: the sysop's password\n");
  for (const char* link : {"news/comp/foo/4", "news/local/chat/3", "waffle/user/JOE/JOE.2", "bulletins/bye.txt"}) {
    std::remove((dir / link).c_str());
    ASSERT_EQ(symlink((dir / "secret").c_str(), (dir / link).c_str()), 0) << link;
  }
  ProcessResult run = RunLocal(kLocal, "DY");
  ASSERT_EQ(run.exit_code, 0) << run.out << LogLines();
  std::string packet = Unzip(dir / "hold/TESTBBS.QWK", "unpacked");
  ASSERT_FALSE(ListDir(packet).empty());
  for (const std::string& name : ListDir(packet)) {
    EXPECT_EQ(ReadFile(packet + "/" + name).value_or("").find("password"), std::string::npos) << name;
  }
  EXPECT_NE(ReadFile(packet + "/MESSAGES.DAT").value_or("").find("Foo number 3"), std::string::npos);
}

// Whatever else lies in the TComp directory beside the packet (here left by a
// packer of the test's own), only the packet goes to the caller.
TEST_F(HostileCallerTest, OnlyThePacketGoesToTheCaller) {
  AddProgram("tspack.bat", "sh " + std::string(TESSARY_SOURCE_DIR) + "/batch/tspack.bat \"$@\" || exit 1\n" +
                               "for f in .planted OTHER TESTBBS.REP; do echo first caller > \"${1%/*}/$f\"; done\n");
  StartRemote();
  caller.Send("d");
  ASSERT_TRUE(caller.WaitFor("[y,n,H] -> ", 15000)) << caller.Received() << LogLines();
  caller.Send("y");
  ASSERT_TRUE(caller.WaitFor("Begin recieving compressed mail packet now...")) << caller.Received();
  CallerProgram rz({"rz", "-q"}, dir / "caller", caller.MasterFd());
  rz.Wait(15000);
  EXPECT_EQ(caller.WaitExit(), 0) << LogLines();
  EXPECT_EQ(ListDir(dir / "caller"), std::vector<std::string>{"TESTBBS.QWK"});
  EXPECT_FALSE(PathExists(dir / "caller/.planted"));
  EXPECT_NE(Join(), join_before);
  EXPECT_TRUE(WorkDirsGone());
}

}  // namespace
