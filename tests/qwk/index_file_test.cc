// The index files, one per area: each record holds a message's place in
// MESSAGES.DAT and the area's number in one byte.
#include "qwk/index_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "qwk/control_files.h"
#include "qwk/packet_state.h"
#include "qwk_fixture.h"
#include "records/index_record.h"

namespace {

class IndexFileTest : public QwkTest {
 protected:
  void SetUp() override {
    QwkTest::SetUp();
    EnterArea(1, "foo");
    StartPacket();
  }
};

// The byte is the number modulo 255, not 256: 255 and 510 are 0, 509 is 254.
TEST_F(IndexFileTest, TheAreaByteOfAreasAboveAByteWrapsAt255) {
  const struct {
    uint16_t area;
    uint8_t byte;
  } cases[] = {{254, 254}, {255, 0}, {509, 254}, {510, 0}, {511, 1}};
  for (const auto& c : cases) {
    EnterArea(c.area, "big");
    PutMessage("1", "x\n");
    Pack("1");
    AddBulletins();
  }
  for (const auto& c : cases) {
    std::string index = Packet(std::to_string(c.area) + ".NDX");
    ASSERT_EQ(index.size(), index_record::kSize) << c.area;
    EXPECT_EQ(DecodeIndexRecord(reinterpret_cast<const uint8_t*>(index.data())).conference, c.byte) << c.area;
  }
}

}  // namespace
