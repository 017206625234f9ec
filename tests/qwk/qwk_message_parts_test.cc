// The parts of long messages as they reach MESSAGES.DAT: parts held in memory
// and written together, a part too big to hold written as it comes and its
// header patched afterwards, and text with line feeds alone packed as the
// same text with CR LF.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "packet_check.h"
#include "qwk/control_files.h"
#include "qwk/packet_state.h"
#include "qwk/qwk_message.h"
#include "qwk_fixture.h"

namespace {

class MessagePartsTest : public QwkTest {
 protected:
  void SetUp() override {
    QwkTest::SetUp();
    EnterArea(1, "foo");
    StartPacket();
  }
  /// Packs one message file into a packet of its own; MESSAGES.DAT's bytes.
  std::string PackAlone(const std::string& text) {
    PacketWriter = PacketWriterState{};
    StartPacket();
    PutMessage("9", text);
    Pack("9");
    AddBulletins();
    return Packet("MESSAGES.DAT");
  }
};

std::string Padded(std::string text) {
  text.resize((text.size() + qwk_header::kSize - 1) / qwk_header::kSize * qwk_header::kSize, ' ');
  return text;
}

const std::string kNoticeRecord = Padded("\xE3---> Continued in next message <---");

// Where two texts' bytes first differ, for a failure that can be read.
std::string FirstDifference(const std::string& got, const std::string& want) {
  auto at = std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) + ", first difference at byte " +
         std::to_string(at);
}

// 129 line feeds make a part of one record of 128 line ends (past the part's
// limit at once) and the notice, which carries over the empty line after them.
std::vector<std::string> EmptyLineParts(int parts, std::string& file) {
  file += std::string(129 * static_cast<std::size_t>(parts), '\n');
  return std::vector<std::string>(static_cast<std::size_t>(parts), std::string(qwk_header::kSize, '\xE3') + kNoticeRecord);
}

// Parts held in memory past the point where they are written out, then a part
// too big to hold (written as it comes, behind a header patched at its end),
// then held parts again: every part's header is where the BlockCounts and the
// index say, with the count of its own records, and every record is in place.
TEST_F(MessagePartsTest, HeldPartsAroundAPartTooBigToHold) {
  std::string file;
  std::vector<std::string> parts = EmptyLineParts(400, file);
  const std::size_t spilled = parts.size();
  file += std::string(600 * kRecord, 'S') + std::string(129, '\n');
  parts.push_back(std::string(600 * kRecord, 'S') + std::string(kRecord, '\xE3') + kNoticeRecord);
  for (std::string& part : EmptyLineParts(400, file)) parts.push_back(part);
  parts.emplace_back();  // the notice ends the text: a last part of a header alone
  PutMessage("1", file);
  PutMessage("2", "b\n");
  Pack("1");
  Pack("2");
  AddBulletins();

  const std::string packet = Packet("MESSAGES.DAT");
  PacketCheckResult check = CheckPacket(dir / "pkt");
  ASSERT_TRUE(check.problems.empty()) << check.problems[0];
  ASSERT_EQ(check.headers.size(), parts.size() + 1);
  const std::string first_header = packet.substr(kRecord, kRecord);
  const std::size_t count_at = qwk_header::kBlockCount.offset, count_end = count_at + qwk_header::kBlockCount.length;
  std::vector<uint32_t> header_records;
  uint32_t record = 2;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    SCOPED_TRACE("part " + std::to_string(i + 1) + (i == spilled ? ", the one too big to hold" : ""));
    const int blocks = 1 + static_cast<int>(parts[i].size() / kRecord);
    EXPECT_EQ(check.headers[i].record, record);
    EXPECT_EQ(check.headers[i].block_count, blocks);
    const std::string header = packet.substr((record - 1) * kRecord, kRecord);
    EXPECT_EQ(header.substr(0, count_at), first_header.substr(0, count_at));
    EXPECT_EQ(header.substr(count_end), first_header.substr(count_end));
    const std::string text = packet.substr(record * kRecord, parts[i].size());
    EXPECT_TRUE(text == parts[i]) << FirstDifference(text, parts[i]);
    header_records.push_back(record);
    record += static_cast<uint32_t>(blocks);
  }
  // The next message starts afresh behind them.
  header_records.push_back(record);
  EXPECT_EQ(DecodeHeader(packet.substr((record - 1) * kRecord)).message_number, InField("2", qwk_header::kMessageNumber));
  EXPECT_EQ(packet.substr(record * kRecord), Padded("b\xE3"));
  EXPECT_EQ(check.index[1], header_records);
  EXPECT_EQ(Session.TotalFound, static_cast<float>(parts.size() + 1));
}

// Lines of every length (empty ones in runs, long ones that a notice cuts),
// control bytes, bytes above 7Fh and E3h itself, over several reads of the
// file and many parts, a lone carriage return late on and text hidden behind
// Ctrl-Z: ended by line feeds alone, the packet is byte for byte the one the
// same text ended by CR LF gives.
TEST_F(MessagePartsTest, LineFeedsAloneGiveThePacketOfCrLf) {
  const std::string pieces[] = {"\t", std::string(1, '\0'), "\x01", "\x1B", "\x1F", " ", "\x7F",
                                "\x80", "\xE3", "\xFF", "word", "longer words ", std::string(150, 'w')};
  auto text = [&pieces](std::string_view line_end) {
    std::string out = "Subject: line ends" + std::string(line_end) + std::string(line_end);
    uint32_t state = 12345;
    for (int line = 0; line < 5000; ++line) {
      state = state * 1103515245u + 12345u;
      const uint32_t length = line % 400 < 150 ? 0 : (state >> 16) % 12;  // a run of empty lines in every 400
      for (uint32_t piece = 0; piece < length; ++piece) {
        state = state * 1103515245u + 12345u;
        out += pieces[(state >> 16) % std::size(pieces)];
      }
      if (line == 4500) out += "a lone\rreturn";
      out += line_end;
    }
    return out + "end" + std::string(line_end) + "\x1A" + "hidden" + std::string(line_end);
  };
  const std::string feeds = text("\n");
  ASSERT_GT(feeds.size(), 3 * 64 * 1024u);
  const std::string lf = PackAlone(feeds);
  PacketCheckResult check = CheckPacket(dir / "pkt");
  ASSERT_TRUE(check.problems.empty()) << check.problems[0];
  ASSERT_GT(check.headers.size(), 20u);
  const std::string crlf = PackAlone(text("\r\n"));
  EXPECT_TRUE(lf == crlf) << FirstDifference(lf, crlf);
}

}  // namespace
