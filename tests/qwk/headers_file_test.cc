#include "qwk/headers_file.h"

#include "qwk/control_files.h"
#include "qwk/packet_state.h"
#include "qwk/qwk_message.h"
#include "qwk_fixture.h"

namespace {

class HeadersFileTest : public QwkTest {
 protected:
  void SetUp() override {
    QwkTest::SetUp();
    StartPacket();
  }
  std::string Reference(uint32_t header_record) { return HeaderFields(header_record).reference_number; }
};

std::string Article(const std::string& id, const std::string& threading, const std::string& subject = "s") {
  return "Path: news!alice\nFrom: alice@example.org (Alice)\nSubject: " + subject + "\nMessage-ID: " + id + "\n" +
         threading + "\nBody of " + id + "\n";
}

// Each message here is two records (header, one text record): message n of
// the packet has its header in record 2n.
TEST_F(HeadersFileTest, AReplyNamesItsParentPackedInTheSameArea) {
  EnterArea(1, "general");
  PutMessage("1", Article("<a@x>", ""));
  PutMessage("2", Article("<b@x>", "References: <a@x>\n"));
  // The last ID of a folded References line decides, though an earlier one was packed.
  PutMessage("3", Article("<c@x>", "References: <a@x>\n <elsewhere@y>\n"));
  // No References: In-Reply-To names the parent.
  PutMessage("4", Article("<d@x>", "In-Reply-To: <b@x>\n"));
  // A parent numbered after its reply: the reply's header is mended when it comes.
  PutMessage("5", Article("<e@x>", "References: <f@x>\n"));
  PutMessage("6", Article("<f@x>", ""));
  for (const char* name : {"1", "2", "3", "4", "5", "6"}) Pack(name);
  AddBulletins();
  EnterArea(2, "other");
  // The parent is in the packet, but in another area.
  PutMessage("7", Article("<g@x>", "References: <a@x>\n"));
  Pack("7");
  AddBulletins();

  EXPECT_EQ(Reference(2), InField("", qwk_header::kReferenceNumber));
  EXPECT_EQ(Reference(4), InField("1", qwk_header::kReferenceNumber));
  EXPECT_EQ(Reference(6), InField("", qwk_header::kReferenceNumber));
  EXPECT_EQ(Reference(8), InField("2", qwk_header::kReferenceNumber));
  EXPECT_EQ(Reference(10), InField("6", qwk_header::kReferenceNumber));
  EXPECT_EQ(Reference(12), InField("", qwk_header::kReferenceNumber));
  EXPECT_EQ(Reference(14), InField("", qwk_header::kReferenceNumber));
}

TEST_F(HeadersFileTest, HeadersDatHasASectionForEveryMessageByItsHeadersOffset) {
  EnterArea(1, "general");
  PutMessage("1", Article("<a@x>", "", "A subject longer than the twenty-five of the header"));
  PutMessage("2", Article("<b@x>", "References: <z@x>\n <a@x>\nSender: news@example.org\n"));
  Pack("1");
  Pack("2");
  AddBulletins();
  // The first message takes three records (header and two of text).
  EXPECT_EQ(Packet("HEADERS.DAT"),
            "[80]\r\n"
            "Message-ID: <a@x>\r\n"
            "Subject: A subject longer than the twenty-five of the header\r\n"
            "From: alice@example.org (Alice)\r\n"
            "Utf8 = false\r\n"
            "\r\n"
            "[200]\r\n"
            "Message-ID: <b@x>\r\n"
            "In-Reply-To: <a@x>\r\n"
            "References: <z@x> <a@x>\r\n"
            "Subject: s\r\n"
            "Sender: news@example.org\r\n"
            "From: alice@example.org (Alice)\r\n"
            "Utf8 = false\r\n"
            "\r\n");
}

TEST_F(HeadersFileTest, EveryPartOfASplitMessageHasItsSection) {
  EnterArea(1, "general");
  std::string lines;
  for (int i = 0; i < 90; ++i) lines += "x\n";
  PutMessage("1", Article("<a@x>", "") + lines);
  Pack("1");
  AddBulletins();
  std::string headers = Packet("HEADERS.DAT");
  ASSERT_TRUE(headers.starts_with("[80]\r\nMessage-ID: <a@x>\r\n")) << headers;
  // The second part's header follows the first part's records.
  uint32_t second = 2 + static_cast<uint32_t>(std::stoi(HeaderFields(2).block_count));
  char section[32];
  std::snprintf(section, sizeof section, "\r\n[%x]\r\nMessage-ID: <a@x>\r\n", (second - 1) * 128);
  EXPECT_NE(headers.find(section), std::string::npos) << headers;
}

TEST_F(HeadersFileTest, HeadersFileNoLeavesItOutAndKeepsTheReferenceField) {
  Session.HeadersFile = 0;
  EnterArea(1, "general");
  PutMessage("1", Article("<a@x>", ""));
  PutMessage("2", Article("<b@x>", "References: <a@x>\n"));
  Pack("1");
  Pack("2");
  AddBulletins();
  // The first message takes three records (header and two of text).
  EXPECT_EQ(Packet("HEADERS.DAT"), "<none>");
  EXPECT_EQ(Reference(4), InField("1", qwk_header::kReferenceNumber));
}

// INN's spool keeps articles as they go over the wire.
TEST_F(HeadersFileTest, AWireFormatArticleIsPackedAsItsText) {
  EnterArea(1, "general");
  PutMessage("1", "Subject: dots\r\nMessage-ID: <w@x>\r\n\r\n..one dot\r\n...two\r\nend\r\n.\r\n");
  // A Waffle message whose last line is a dot, with line feeds: left alone.
  PutMessage("2", "Subject: plain\n\n..stays\n.\n");
  Pack("1");
  Pack("2");
  AddBulletins();
  std::string first = Records(3).substr(0, kRecord);
  EXPECT_EQ(first, InField("Subject: dots\xE3Message-ID: <w@x>\xE3\xE3.one dot\xE3..two\xE3" "end\xE3",
                           RecordField{0, kRecord}));
  std::string second = Records(5).substr(0, kRecord);
  EXPECT_EQ(second, InField("Subject: plain\xE3\xE3..stays\xE3.\xE3", RecordField{0, kRecord}));
}

}  // namespace
