// Reply uploads by a local caller: the reply is fetched from the holding
// directory and imported, with recording stand-ins for the news and mail
// programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "reply/reply_fixture.h"

namespace {

const std::vector<std::string> kLocal = {"/UJOE", "/BLOCAL", "Joe", "Caller"};

class LocalUploadTest : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    AddRecordingHandOffs();
  }
};

class PacketNameTest : public LocalUploadTest, public ::testing::WithParamInterface<const char*> {};

// Readers write the packet's name in lower case and the messages file inside
// it in upper case; the door asks for TESTBBS.REP and finds both.
TEST_P(PacketNameTest, AReplyPacketNamedInAnyCaseIsImported) {
  const std::string name = GetParam();
  Zip(dir / ("hold/" + name),
      {{"TESTBBS.MSG", FirstBlock("TESTBBS") + ReplyHeader(' ', "2", "ALL", "Re: Chat", "2") +
                           TextBlocks("Written at home as " + name + ".\xE3")}});
  ProcessResult run = RunLocal(kLocal, "uq");
  EXPECT_EQ(run.exit_code, 0) << run.out << LogLines();
  EXPECT_NE(run.out.find("\rUpload successful."), std::string::npos) << run.out;
  std::string recorded = Recorded();
  EXPECT_EQ(recorded.rfind("== rnews -v\n", 0), 0u) << recorded;
  EXPECT_NE(recorded.find("Newsgroups: local.chat"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("Written at home as " + name + "."), std::string::npos) << recorded;
  EXPECT_TRUE(WorkDirsGone());
  // The caller's copy is renamed, so the next U does not post it again.
  EXPECT_EQ(ListDir(dir / "hold"), std::vector<std::string>{"TESTBBS.RE~"});
}

INSTANTIATE_TEST_SUITE_P(LocalUpload, PacketNameTest, ::testing::Values("testbbs.rep", "TestBBS.Rep", "TESTBBS.REP"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name = param.param;
                           for (char& c : name) c = c == '.' ? '_' : c;
                           return name;
                         });

TEST_F(LocalUploadTest, ALowerCaseTextReplyIsImportedAsMail) {
  WriteFile(dir / "hold/testbbs.txt", "To: sam@test.example\nSubject: Thanks\n\nThanks for the welcome.\n");
  ProcessResult run = RunLocal(kLocal, "uyq");
  EXPECT_EQ(run.exit_code, 0) << run.out << LogLines();
  EXPECT_NE(run.out.find("Is this an Email message? (Yes or No) [y,N] -> Y\n"), std::string::npos) << run.out;
  std::string recorded = Recorded();
  EXPECT_EQ(recorded.rfind("== rmail ", 0), 0u) << recorded;
  EXPECT_NE(recorded.find("Thanks for the welcome."), std::string::npos) << recorded;
}

TEST_F(LocalUploadTest, NoReplyInTheHoldingDirectory) {
  ProcessResult run = RunLocal(kLocal, "uq");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("Couldn't find reply file!\n"), std::string::npos) << run.out;
  EXPECT_NE(LogLines().find("! Couldn't find reply file (on local)\n"), std::string::npos);
  EXPECT_EQ(Recorded(), "");
}

}  // namespace
