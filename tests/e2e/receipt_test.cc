// The caller's receipt: what became of each uploaded reply comes back at the
// top of the email of the next QWK packet, once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "reply/reply_fixture.h"

namespace {

const std::vector<std::string> kLocal = {"/UJOE", "/BLOCAL", "Joe", "Caller"};

class ReceiptTest : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    AddRecordingHandOffs();
    // The mail program refuses, saying why where the shipped wrappers say it.
    AddProgram("rmail", "cat > /dev/null\necho 'rmail: bob@example.org does not verify' >> \"$TESSARY_ERRORS\"\nexit 1\n");
  }
  void UploadThree() {
    Zip(dir / "hold/TESTBBS.REP",
        {{"TESTBBS.MSG", FirstBlock("TESTBBS") + ReplyHeader(' ', "2", "ALL", "Re: Chat", "2") +
                             TextBlocks("A chat reply.\xE3") + ReplyHeader('*', "0", "BOB", "Lunch", "2") +
                             TextBlocks("To: bob@example.org\xE3Noon?\xE3") +
                             ReplyHeader(' ', "0", "ALL", "Public", "2") + TextBlocks("To: sam\xE3Hi.\xE3")}});
  }
  std::string Receipts() const { return board.CallerDir() + "/TESSARY.RCT"; }
  /// The first message of the packet held in the holding directory: its
  /// header's number field and its text up to the next header.
  std::string FirstMessage(const std::string& unpacked_name, std::string* number) {
    std::string messages = ReadFile(Unzip(dir / "hold/TESTBBS.QWK", unpacked_name) + "/MESSAGES.DAT").value_or("");
    if (messages.size() < 256) return {};
    *number = messages.substr(129, 7);
    std::size_t blocks = static_cast<std::size_t>(std::atoi(messages.substr(128 + 116, 6).c_str()));
    return messages.substr(256, (blocks - 1) * 128);
  }
};

TEST_F(ReceiptTest, TheNextPacketBeginsWithWhatBecameOfEachReply) {
  WriteConfig("HandOff=Unix\nBoardDomain=tessary.test\n");
  UploadThree();
  ProcessResult run = RunLocal(kLocal, "uDY");
  ASSERT_EQ(run.exit_code, 0) << run.out << LogLines();
  std::string number;
  std::string text = FirstMessage("first", &number);
  EXPECT_EQ(number, "0      ");
  EXPECT_NE(text.find("Subject: Your replies of "), std::string::npos) << text;
  std::string id = LogLines().substr(LogLines().find("+ RNews.Exe took ") + 17);
  id = id.substr(0, id.find('>') + 1);
  for (const std::string& line :
       {std::string("\xE3local.chat, \"Re: Chat\": handed over as ") + id + ".\xE3",
        std::string("\xE3" "Email to bob@example.org, \"Lunch\": kept for the sysop: RMail.Exe returned 1 "
                    "(rmail: bob@example.org does not verify).\xE3"),
        std::string("\xE3" "Email to sam, \"Public\": skipped: not a message the door hands over")}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  // Sent with the packet, the receipt is not sent again.
  EXPECT_FALSE(PathExists(Receipts()));
  std::remove((dir / "hold/TESTBBS.QWK").c_str());
  run = RunLocal(kLocal, "DY");
  ASSERT_EQ(run.exit_code, 0) << run.out << LogLines();
  EXPECT_EQ(FirstMessage("second", &number).find("Your replies of"), std::string::npos);
}

TEST_F(ReceiptTest, ReceiptsNoKeepsThePacketAsItWas) {
  WriteConfig("HandOff=Unix\nReceipts=No\n");
  UploadThree();
  ProcessResult run = RunLocal(kLocal, "uDY");
  ASSERT_EQ(run.exit_code, 0) << run.out << LogLines();
  std::string number;
  EXPECT_EQ(FirstMessage("first", &number).find("Your replies of"), std::string::npos);
  EXPECT_EQ(number, "1      ");
  EXPECT_FALSE(PathExists(Receipts()));
}

}  // namespace
