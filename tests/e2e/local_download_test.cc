// Downloads by a local caller, keys piped to the real door, packed by the
// shipped tspack.bat with the real zip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "qwk/packet_check.h"

namespace {

// The switches and name shared by the tests here; the keys are passed apart from them, as the
// second argument of RunLocal. TooBigTest builds its own list because it also needs a speed and a
// time limit.
const std::vector<std::string> kLocal = {"/UJOE", "/BLOCAL", "Joe", "Caller"};
// The new join file is written as DOS text.
const std::string kMovedJoin = "comp.foo 3\nlocal.chat 2\n";

class LocalDownloadTest : public EndToEndTest {
 protected:
  // JOIN.NEW holds the moved pointers until the caller's answer settles them. It must be gone
  // whether they were taken or dropped, so this is checked beside Join(), which tells the two
  // outcomes apart.
  bool NewJoinGone() { return !PathExists(dir / "waffle/user/JOE/JOIN.NEW"); }
};

TEST_F(LocalDownloadTest, ConfirmedQwkDownloadIsHeldAndMovesThePointers) {
  // D starts the QWK download and Y confirms it. No Q follows: the run has to end by itself with
  // exit code 0, since keys running out at the menu give 1.
  ProcessResult run = RunLocal(kLocal, "DY");
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err << LogLines();
  EXPECT_NE(run.out.find("\nCompressing mail packet, please wait..."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Compressed file is "), std::string::npos);
  EXPECT_NE(run.out.find(" bytes long. It will take about 0.0 minutes to send.\n"), std::string::npos);
  EXPECT_NE(run.out.find("[y,n,H] -> Y\n"), std::string::npos);
  EXPECT_NE(run.out.find("Last read pointers updated, and compressed mail packet saved.\n"),
            std::string::npos);

  // An exact listing also catches a partly copied packet left beside the finished one. It is an
  // ASSERT because the rest of the test unpacks this file.
  ASSERT_EQ(ListDir(dir / "hold"), std::vector<std::string>{"TESTBBS.QWK"});
  std::string packet = Unzip(dir / "hold/TESTBBS.QWK", "unpacked");
  // HEADERS.DAT is there by default, beside MESSAGES.DAT.
  EXPECT_EQ(ListDir(packet), (std::vector<std::string>{"000.NDX", "001.NDX", "002.NDX", "CONTROL.DAT",
                                                       "DOOR.ID", "GOODBYE", "HEADERS.DAT", "MESSAGES.DAT",
                                                       "NEWS", "WELCOME"}));
  PacketCheckResult check = CheckPacket(packet);
  // The streamed text is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(check.problems.empty()) << check.problems.front();
  std::vector<int> conferences;
  for (const PacketHeaderInfo& h : check.headers) conferences.push_back(h.conference);
  EXPECT_EQ(conferences, (std::vector<int>{0, 1, 1, 2, 2}));  // email, comp.foo 2-3, local.chat 1-2
  EXPECT_EQ(ReadFile(packet + "/WELCOME"), "Welcome to the test board.\n");
  // A missing file becomes an empty string, so the searches below fail with the subject they
  // wanted.
  std::string messages = ReadFile(packet + "/MESSAGES.DAT").value_or("");
  for (const char* subject : {"Hello Joe", "Foo number 2", "Foo number 3", "Chat number 1", "Chat number 2"}) {
    EXPECT_NE(messages.find(subject), std::string::npos) << subject;
  }
  // The first article of comp.foo lies before the caller's last read pointer, so a packet built
  // from the start of the group would fail here.
  EXPECT_EQ(messages.find("Foo number 1"), std::string::npos);

  // Each pointer now stands at the highest article packed for its group: 3 for comp.foo and 2 for
  // local.chat.
  EXPECT_EQ(Join(), kMovedJoin);
  EXPECT_TRUE(NewJoinGone());
  EXPECT_TRUE(WorkDirsGone()) << ::testing::PrintToString(ListDir(dir / "tmp"));
  EXPECT_TRUE(PathExists(dir / "waffle/user/JOE/JOE.1"));  // kept without K
}

// The packet is already compressed when the question appears, so N has to discard finished work:
// nothing reaches the holding directory, JOIN keeps its old text, and both JOIN.NEW and the work
// directories go.
TEST_F(LocalDownloadTest, DeclinedDownloadKeepsThePointers) {
  ProcessResult run = RunLocal(kLocal, "DN");
  EXPECT_EQ(run.exit_code, 0) << run.err << LogLines();
  EXPECT_NE(run.out.find("[y,n,H] -> N\n"), std::string::npos) << run.out;
  EXPECT_EQ(ListDir(dir / "hold"), std::vector<std::string>{});
  EXPECT_EQ(Join(), join_before);
  EXPECT_TRUE(NewJoinGone());
  EXPECT_TRUE(WorkDirsGone());
}

// A text or rnews download is one file, which zip packs under the BBS id with
// its own extension.
struct OneFileCase {
  const char* name;
  std::string key, log, first_line;
};

// Runs the same checks for T and R, which differ only in the key, the log line and how the file
// begins.
class OneFileDownloadTest : public LocalDownloadTest, public ::testing::WithParamInterface<OneFileCase> {};

TEST_P(OneFileDownloadTest, TextAndRnewsDownloadsArePackedAsOneFile) {
  const OneFileCase& c = GetParam();
  ProcessResult run = RunLocal(kLocal, c.key + "Y");
  ASSERT_EQ(run.exit_code, 0) << run.err << LogLines();
  EXPECT_NE(LogLines().find(c.log), std::string::npos) << LogLines();
  ASSERT_EQ(ListDir(dir / "hold"), std::vector<std::string>{"TESTBBS.zip"});
  std::string unpacked = Unzip(dir / "hold/TESTBBS.zip", "text-" + c.key);
  ASSERT_EQ(ListDir(unpacked), std::vector<std::string>{"TESTBBS.TXT"});
  std::string text = ReadFile(unpacked + "/TESTBBS.TXT").value_or("");
  // rfind with position 0 can match only at the very start, which makes this a prefix test.
  EXPECT_EQ(text.rfind(c.first_line, 0), 0u) << text.substr(0, 80);
  // One piece each from comp.foo, local.chat and the mail, to show that all three sources end up
  // in the single file.
  for (const char* part : {"Subject: Foo number 2", "Text of Chat number 2.", "Subject: Hello Joe"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(text.find("Foo number 1"), std::string::npos);
  EXPECT_EQ(Join(), kMovedJoin);
  EXPECT_TRUE(WorkDirsGone());
}

const OneFileCase kOneFileCases[] = {
    {"text", "T", "+ Text mail download\n", ""},
    {"rnews", "R", "+ Rnews mail download\n", "#! rnews "},
};

INSTANTIATE_TEST_SUITE_P(LocalDownload, OneFileDownloadTest, ::testing::ValuesIn(kOneFileCases), ByCaseName());

// This packer makes a good archive but leaves the message files where they were. The door counts
// that as a failed run, even though the program was started and zip did its work.
TEST_F(LocalDownloadTest, APackerThatCopiesEndsTheRunAndKeepsThePointers) {
  AddProgram("tspack.bat", "exec </dev/null >&2\nexec zip -q -j \"$1\" \"${2%/*}\"/*\n");
  ProcessResult run = RunLocal(kLocal, "DY");
  // The configured directories are kept in DOS form.
  std::string work = dir.path() + "/tmp";
  for (char& c : work)
    if (c == '/') c = '\\';
  // The log shows the command tail with backslashes, although the script above receives paths it
  // can split at a slash.
  std::string tail = "/c tspack.bat " + work + "\\TComp\\TESTBBS.QWK " + work + "\\TMsgs\\*.*";
  EXPECT_NE(LogLines().find("! Couldn't execute " + tail + "\n"), std::string::npos) << LogLines();
  EXPECT_EQ(LogLines().find("+ User returning to Waffle"), std::string::npos);
  EXPECT_EQ(Join(), join_before);
  EXPECT_EQ(ListDir(dir / "hold"), std::vector<std::string>{});
  // The failure ends the run through the fatal error, which does not clear the work directories.
  EXPECT_FALSE(WorkDirsGone());
}

// 300 bps and one minute left carry 1800 bytes; a big bulletin makes the
// packet far larger than that.
class TooBigTest : public LocalDownloadTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TooBigTest, APacketTooBigForTheTimeLeftIsRefusedUnlessPermitted) {
  const bool permitted = GetParam();
  AddBigBulletin(40000);
  // Speed and time are what set the limit: 300 bps is about 30 characters a second, and 60 seconds
  // of that give 1800 bytes.
  std::vector<std::string> args{"/UJOE", "/BLOCAL", "/B300", "/T1"};
  if (permitted) args.push_back("/A");
  args.push_back("Joe");
  ProcessResult run = RunLocal(args, "DY");
  EXPECT_EQ(run.exit_code, 0) << run.err << LogLines();
  // Comparing each finding with the parameter lets one body cover both cases. Without /A the
  // refusal must appear and the question must not; with /A it is the other way round, and only
  // then do the packet and the moved pointers remain.
  EXPECT_EQ(run.out.find("\nNot enough time to download!") != std::string::npos, !permitted) << run.out;
  EXPECT_EQ(run.out.find("Are you sure you want to download it?") != std::string::npos, permitted);
  EXPECT_EQ(PathExists(dir / "hold/TESTBBS.QWK"), permitted);
  EXPECT_EQ(Join() != join_before, permitted);
  EXPECT_TRUE(NewJoinGone());
}

INSTANTIATE_TEST_SUITE_P(LocalDownload, TooBigTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "PermittedByA" : "WithoutA");
                         });

// A packet the caller has not fetched is never overwritten and no question is
// asked on the console: the new one is kept beside it under the next free name.
struct WaitingCase {
  const char* name;
  std::vector<std::string> waiting;  // in the holding directory before the run
  const char* kept;                  // the new packet's name; nullptr: not kept
};

class WaitingPacketTest : public LocalDownloadTest, public ::testing::WithParamInterface<WaitingCase> {};

TEST_P(WaitingPacketTest, AWaitingPacketIsKeptAndTheNewOneGoesBesideIt) {
  const WaitingCase& c = GetParam();
  // Each earlier packet carries its own name as content, so one that was overwritten or swapped
  // with another shows up below.
  for (const std::string& name : c.waiting) WriteFile(dir / ("hold/" + name), "an earlier packet " + name);
  ProcessResult run = RunLocal(kLocal, "DYQ");
  EXPECT_EQ(run.exit_code, 0) << run.err << LogLines();
  EXPECT_EQ(run.out.find("Overwrite?"), std::string::npos) << run.out;
  for (const std::string& name : c.waiting) {
    EXPECT_EQ(ReadFile(dir / ("hold/" + name)).value_or(""), "an earlier packet " + name);
  }
  // This branch has to return, because the checks after it append c.kept to a string, which is
  // undefined for a null pointer.
  if (c.kept == nullptr) {
    EXPECT_NE(LogLines().find("! Packet not saved: " + (dir / "hold") + " still holds TESTBBS.QWK and the names "
                              "TESTBBS.QW1 to 9 after it\n"),
              std::string::npos)
        << LogLines();
    EXPECT_NE(run.out.find("Last read pointers *not* updated."), std::string::npos) << run.out;
    // A packet that could not be saved must not count as read, even though the caller answered Y.
    EXPECT_EQ(Join(), join_before);
    return;
  }
  // Zip archives begin with PK. A missing file reads as an empty string, where the search gives
  // npos instead of 0, so it fails too.
  EXPECT_EQ(ReadFile(dir / (std::string("hold/") + c.kept)).value_or("").rfind("PK", 0), 0u);
  EXPECT_NE(run.out.find(std::string("Your last packet, TESTBBS.QWK, is still waiting; this one is saved as ") +
                         c.kept + "."),
            std::string::npos)
      << run.out;
  EXPECT_NE(LogLines().find(std::string("+ TESTBBS.QWK still waits there, not fetched; the new packet is ") +
                            c.kept + "\n"),
            std::string::npos)
      << LogLines();
  EXPECT_EQ(Join(), kMovedJoin);
}

// Gives TESTBBS.QWK plus QW1 up to last: 2 yields three names and leaves QW3 as the next free one,
// while 9 yields ten and leaves none. Beyond 9 the extension would no longer fit in three
// characters.
std::vector<std::string> WaitingNames(int last) {
  std::vector<std::string> names{"TESTBBS.QWK"};
  for (int n = 1; n <= last; ++n) names.push_back("TESTBBS.QW" + std::to_string(n));
  return names;
}

const WaitingCase kWaitingCases[] = {
    {"one waiting", {"TESTBBS.QWK"}, "TESTBBS.QW1"},
    {"three waiting", WaitingNames(2), "TESTBBS.QW3"},
    {"every name taken", WaitingNames(9), nullptr},
};

INSTANTIATE_TEST_SUITE_P(LocalDownload, WaitingPacketTest, ::testing::ValuesIn(kWaitingCases), ByCaseName());

struct KillEmailCase {
  const char* name;
  std::string keys;
  bool removed;
};

class KillEmailTest : public LocalDownloadTest, public ::testing::WithParamInterface<KillEmailCase> {};

// K switches email removal on and off again; a confirmed download with it on
// removes the email that went into the packet and nothing else.
TEST_P(KillEmailTest, KillEmailRemovesOnlyThePackedEmail) {
  const KillEmailCase& c = GetParam();
  WriteFile(dir / "waffle/user/JOE/JOE.1", "From: sam@test.example\nTo: JOE\nSubject: Again\n\nHi.\n");
  ProcessResult run = RunLocal(kLocal, c.keys);
  ASSERT_EQ(run.exit_code, 0) << run.err << LogLines();
  EXPECT_EQ(PathExists(dir / "waffle/user/JOE/JOE.1"), !c.removed);
  // The listing is compared in order, and JOE.1 sorts before JOIN, hence the insert at the front.
  // The exact match also shows that no JOIN.NEW stays behind.
  std::vector<std::string> left = {"JOIN"};
  if (!c.removed) left.insert(left.begin(), "JOE.1");
  EXPECT_EQ(ListDir(dir / "waffle/user/JOE"), left);
  // The articles of comp.foo went into the packet as well, but K must not touch news.
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(PathExists(dir / ("news/comp/foo/" + std::to_string(n))));
}

// One K turns removal on, and a second turns it off again before D. In the last case removal is
// on, but N means the email was never delivered, so it has to stay.
const KillEmailCase kKillEmailCases[] = {
    {"K then a confirmed download", "KDY", true},
    {"K twice", "KKDY", false},
    {"k then a declined download", "kDN", false},
};

INSTANTIATE_TEST_SUITE_P(LocalDownload, KillEmailTest, ::testing::ValuesIn(kKillEmailCases), ByCaseName());

}  // namespace
