// Whoever can write beside the door may plant a link, a FIFO or a directory
// under the name of one of the door's own files or directories. The real
// door, through an upload and a download, never writes through a plant,
// never blocks on one, ends in time and says in its log what it refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "reply/reply_fixture.h"

namespace {

const std::vector<std::string> kLocal = {"/UJOE", "/BLOCAL", "Joe", "Caller"};

enum class Plant { kLinkToFile, kLinkToDirectory, kLinkToDevice, kFifo, kDirectory };

// What the door does with the name: a work directory is made afresh, a file
// of the door's made afresh, the reply record set aside, the log refused.
enum class Use { kWorkDir, kOwnFile, kReplyRecord, kRefusedDir, kLog, kHoldCopy };

struct PlantCase {
  std::string name;
  std::string path;  // below the test's directory
  Use use;
  Plant plant;
};

const char* KindWord(Plant plant) {
  switch (plant) {
    case Plant::kFifo:
      return "a FIFO";
    case Plant::kDirectory:
      return "a directory";
    default:
      return "a symbolic link";
  }
}

std::vector<PlantCase> Cases() {
  const struct {
    const char* label;
    const char* path;
    Use use;
  } names[] = {
      {"TScan", "tmp/TScan", Use::kWorkDir},
      {"TMsgs", "tmp/TMsgs", Use::kWorkDir},
      {"TCompInAnyCase", "tmp/tcomp", Use::kWorkDir},
      {"NewJoinFile", "waffle/user/JOE/JOIN.NEW", Use::kOwnFile},
      {"ReplyRecord", "waffle/user/JOE/TESSARY.RPL", Use::kReplyRecord},
      {"Refused", "tmp/Refused", Use::kRefusedDir},
      {"Log", "tessary.log", Use::kLog},
      {"HeldPacket", "hold/TESTBBS.QWK", Use::kHoldCopy},
      {"HeldPacketsPart", "hold/TESTBBS.QWK.$$$", Use::kHoldCopy},
  };
  const struct {
    const char* label;
    Plant plant;
  } plants[] = {{"LinkToFile", Plant::kLinkToFile},
                {"LinkToDirectory", Plant::kLinkToDirectory},
                {"LinkToDevice", Plant::kLinkToDevice},
                {"Fifo", Plant::kFifo},
                {"Directory", Plant::kDirectory}};
  std::vector<PlantCase> cases;
  for (const auto& n : names) {
    for (const auto& p : plants) {
      // A directory is what a work directory or Refused is meant to be.
      bool is_directory_anyway = n.use == Use::kWorkDir || n.use == Use::kRefusedDir;
      if (p.plant == Plant::kDirectory && is_directory_anyway) continue;
      cases.push_back({std::string(n.label) + p.label, n.path, n.use, p.plant});
    }
  }
  return cases;
}

class PlantedFilesTest : public EndToEndTest, public ::testing::WithParamInterface<PlantCase> {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    WriteFile(dir / "victim", "the sysop's file");
    WriteFile(dir / "victimdir/inside", "the sysop's directory");
    // The news program takes one reply and refuses the other, so that one
    // upload writes both the reply record and Refused.
    AddProgram("rnews", "t=$(cat)\ncase \"$t\" in *Refuse*) exit 1 ;; esac\nprintf '%s\\n' \"$t\" >>" +
                            (dir / "handoff.rec") + "\n");
    std::string packet = FirstBlock("TESTBBS") + ReplyHeader(' ', "2", "ALL", "Re: Chat", "2") +
                         TextBlocks("Still here.\xE3") + ReplyHeader(' ', "2", "ALL", "Re: Chat", "2") +
                         TextBlocks("Refuse me.\xE3");
    Zip(dir / "hold/TESTBBS.REP", {{"TESTBBS.MSG", packet}});
    mkdir((dir / "tmp").c_str(), 0777);
  }

  void PlantAt(const std::string& path, Plant plant) {
    switch (plant) {
      case Plant::kLinkToFile:
        ASSERT_EQ(symlink((dir / "victim").c_str(), path.c_str()), 0);
        break;
      case Plant::kLinkToDirectory:
        ASSERT_EQ(symlink((dir / "victimdir").c_str(), path.c_str()), 0);
        break;
      case Plant::kLinkToDevice:
        ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
        break;
      case Plant::kFifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
        break;
      case Plant::kDirectory:
        ASSERT_EQ(mkdir(path.c_str(), 0777), 0);
        WriteFile(path + "/inside", "planted");
        break;
    }
  }

  void ExpectVictimsUnchanged() {
    EXPECT_EQ(ReadFile(dir / "victim"), "the sysop's file");
    EXPECT_EQ(ListDir(dir / "victimdir"), std::vector<std::string>{"inside"});
    EXPECT_EQ(ReadFile(dir / "victimdir/inside"), "the sysop's directory");
  }

  static bool IsRegular(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
};

TEST_P(PlantedFilesTest, NothingIsWrittenThroughAPlantAndTheLogSaysWhatWasRefused) {
  const PlantCase& c = GetParam();
  std::string path = dir / c.path;
  PlantAt(path, c.plant);
  // Upload, then download; the run ends at the download's confirmation.
  ProcessResult run = RunLocal(kLocal, "uDY");
  // The planted log is read by no one, this test included.
  std::string log = c.use == Use::kLog ? std::string() : LogLines();
  ExpectVictimsUnchanged();
  switch (c.use) {
    case Use::kWorkDir:
      EXPECT_EQ(run.exit_code, 0) << run.out << log;
      EXPECT_NE(log.find("! Removed " + std::string(KindWord(c.plant)) + " planted as work directory"),
                std::string::npos)
          << log;
      EXPECT_TRUE(IsRegular(dir / "hold/TESTBBS.QWK")) << log;
      // Only Refused, with the refused reply, is left beside them.
      EXPECT_EQ(ListDir(dir / "tmp"), std::vector<std::string>{"Refused"});
      break;
    case Use::kOwnFile:
      if (c.plant == Plant::kDirectory) {
        // Nothing can be made there; the run ends at once with a clear line.
        EXPECT_NE(run.exit_code, 0);
        EXPECT_NE(log.find("! Error opening " + (dir / "waffle/user/JOE/JOIN.NEW")), std::string::npos) << log;
        EXPECT_EQ(Join(), join_before);
      } else {
        EXPECT_EQ(run.exit_code, 0) << run.out << log;
        EXPECT_NE(log.find("! Removed " + std::string(KindWord(c.plant)) + " planted as "), std::string::npos) << log;
        EXPECT_TRUE(IsRegular(dir / "waffle/user/JOE/JOIN")) << log;
        EXPECT_NE(Join(), join_before);
      }
      break;
    case Use::kReplyRecord:
      EXPECT_EQ(run.exit_code, 0) << run.out << log;
      EXPECT_NE(log.find(" was " + std::string(KindWord(c.plant)) + ", not the door's record of replies; set aside as " +
                         (dir / "waffle/user/JOE/TESSARY.RP0")),
                std::string::npos)
          << log;
      EXPECT_TRUE(IsRegular(dir / "waffle/user/JOE/TESSARY.RPL")) << log;
      EXPECT_NE(Recorded().find("Still here."), std::string::npos) << log;
      break;
    case Use::kRefusedDir:
      EXPECT_EQ(run.exit_code, 0) << run.out << log;
      EXPECT_NE(log.find("! Removed " + std::string(KindWord(c.plant)) + " planted as "), std::string::npos) << log;
      EXPECT_EQ(ListDir(dir / "tmp/Refused").size(), 1u) << log;
      break;
    case Use::kHoldCopy:
      // The copy is made beside and renamed over what stands there, or, when
      // the console does not say to replace it, the run ends with a clear line
      // and the pointers stay.
      if (run.exit_code != 0) {
        EXPECT_NE(log.find("! ! Error moving compressed packet to holding directory!"), std::string::npos) << log;
        EXPECT_EQ(Join(), join_before);
      }
      break;
    case Use::kLog:
      // No log line can be written: the door ends at once, telling the console.
      EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
      EXPECT_NE((run.out + run.err).find("Couldn't log! Aborting..."), std::string::npos) << run.out << run.err;
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Hostile, PlantedFilesTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<PlantCase>& param) { return param.param.name; });

}  // namespace
