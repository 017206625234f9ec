#include "qwk/personal_index.h"

#include <gtest/gtest.h>

#include "qwk/control_files.h"
#include "qwk/packet_files.h"
#include "qwk_fixture.h"
#include "records/index_record.h"
#include "records/qwk_header.h"

namespace {

std::string Lines(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "line\r\n";
  return out;
}

class PersonalIndexTest : public QwkTest {
 protected:
  /// Packs one email (split in two by its 90 lines) between two news messages.
  void PackMailAndNews() {
    StartPacket();
    EnterArea(0, "Email");
    PutMessage("7", "From: sam@test.example (Sam)\r\nSubject: For you\r\n\r\n" + Lines(90));
    Pack("7");
    AddBulletins();
    EnterArea(1, "foo");
    PutMessage("1", "From: ann@test.example (Ann)\r\nSubject: For all\r\n\r\nHi.\r\n");
    Pack("1");
    AddBulletins();
    CloseAllStreams();
  }
};

TEST_F(PersonalIndexTest, HoldsTheRecordsOfEveryPartAddressedToTheCaller) {
  Session.PersonalIndex = 1;
  PackMailAndNews();
  ASSERT_EQ(Packet("000.NDX").size(), 2 * index_record::kSize);  // the email's two parts
  EXPECT_EQ(Packet("PERSONAL.NDX"), Packet("000.NDX"));
}

TEST_F(PersonalIndexTest, TheCallersRealNameCountsToo) {
  Session.PersonalIndex = 1;
  Session.UserId = "joe";
  Session.RealName = "Joe Caller";
  StartPacket();
  EnterArea(1, "foo");
  PutMessage("1", "Subject: x\r\n\r\nHi.\r\n");
  Pack("1");
  // The header's To as the news area makes it is ALL; one addressed to the
  // caller's real name, in another letter case, is personal.
  PutField(QwkHeaderBuffer(), qwk_header::kTo, "JOE CALLER");
  const IndexRecord record{7, 1};
  uint8_t bytes[index_record::kSize];
  EncodeIndexRecord(record, bytes);
  NotePersonalRecord(bytes);
  AddBulletins();
  EXPECT_EQ(Packet("PERSONAL.NDX"), IndexBytes({record}));
}

TEST_F(PersonalIndexTest, OffByDefault) {
  PackMailAndNews();
  EXPECT_EQ(Packet("PERSONAL.NDX"), "<none>");
}

}  // namespace
