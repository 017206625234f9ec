/*
 * Packs message files into MESSAGES.DAT and compares the resulting headers, text records and index
 * files byte by byte. A test writes a file with PutMessage, packs it with Pack, calls Finish and
 * then reads records by number; record 1 precedes the messages, so the first header is record 2
 * and its text starts at record 3. Parameterized suites cover keyword parsing, splitting and long
 * files. TextRecords gives the expected text independently of the packer, and CheckPacket confirms
 * that headers and index entries agree.
 */
#include "qwk/qwk_message.h"

#include <algorithm>
#include <fstream>

#include "packet_check.h"
#include "qwk/control_files.h"
#include "qwk/index_file.h"
#include "qwk/packet_files.h"
#include "qwk/packet_state.h"
#include "qwk_fixture.h"
#include "support/reply_blocks.h"

namespace {

// Each test starts with an empty packet and area 1 current. A test may enter another area
// afterwards and go on in the same packet.
class QwkMessageTest : public QwkTest {
 protected:
  void SetUp() override {
    QwkTest::SetUp();
    EnterArea(1, "foo");
    StartPacket();
  }
  // Has to come after the last Pack of an area and before the packet's files are read back.
  void Finish() { AddBulletins(); }
};

std::string Lines(int count, const std::string& text = "x") {
  std::string out;
  for (int i = 0; i < count; ++i) out += text + "\n";
  return out;
}

// Also cuts a text that is longer than size, so expected texts have to fit.
std::string Padded(std::string text, size_t size) {
  text.resize(size, ' ');
  return text;
}

TEST_F(QwkMessageTest, PublicHeaderFieldByField) {
  PutMessage("1234567890",
             "Path: news.host!gate!alice\r\n"
             "From: alice@host.example (Alice Liddell)\r\n"
             "Newsgroups: comp.foo\r\n"
             "Subject: A subject line that is longer than the field\r\n"
             "Date: Fri, 22 Nov 91 15:55:36 GMT\r\n"
             "\r\n"
             "Body.\r\n");
  Pack("1234567890");
  Finish();
  QwkHeader expected;
  // The number field holds seven characters; the rest of the file name is dropped.
  expected.message_number = "1234567";
  expected.date = "11-22-91";
  expected.time = "15:55";
  expected.to = "ALL";
  expected.from = "ALICE LIDDELL";
  expected.subject = "A subject line that is lo";
  // The text is 184 bytes with one E3h per line end, which takes two records of 128; the header is
  // the third block.
  expected.block_count = "3";
  expected.conference_number = 1;
  EXPECT_EQ(Header(2), HeaderBlock(expected));
  std::string text =
      "Path: news.host!gate!alice\xE3" "From: alice@host.example (Alice Liddell)\xE3" "Newsgroups: comp.foo\xE3"
      "Subject: A subject line that is longer than the field\xE3" "Date: Fri, 22 Nov 91 15:55:36 GMT\xE3\xE3"
      "Body.\xE3";
  EXPECT_EQ(Records(3), Padded(text, 2 * kRecord));
}

TEST_F(QwkMessageTest, EmailHeaderAndEmptyFile) {
  EnterArea(0, "Email");
  PutMessage("17", "");
  Pack("17");
  Finish();
  QwkHeader expected;
  // Email differs from news in its status byte and in its To, which is the user's name in capitals
  // instead of ALL. An empty file still gives a header, with a BlockCount of 1 and no text record.
  expected.status = '*';
  expected.message_number = "17";
  expected.to = "JOE";
  expected.block_count = "1";
  EXPECT_EQ(Records(2), HeaderBlock(expected));
  EXPECT_EQ(Packet("000.NDX"), IndexBytes({{2, 0}}));
}

// A message text and the header fields it must give. The expected values are written without
// padding, and date holds the date directly followed by the time.
struct KeywordCase {
  const char* name;
  const char* text;
  const char* from;
  const char* subject;
  const char* date;
};

class KeywordTest : public QwkMessageTest, public ::testing::WithParamInterface<KeywordCase> {};

TEST_P(KeywordTest, KeywordRules) {
  const KeywordCase& c = GetParam();
  PutMessage("1", c.text);
  Session.MessageName = "1";
  // Fills the header buffer straight from the message file without packing it, so the test has to
  // set MessageName itself.
  BuildMessageHeader();
  QwkHeader h = DecodeQwkHeader(QwkHeaderBuffer());
  EXPECT_EQ(h.from, InField(c.from, qwk_header::kFrom)) << c.text;
  EXPECT_EQ(h.subject, InField(c.subject, qwk_header::kSubject)) << c.text;
  // The two fields are compared as one string of 13 characters. A message without a Date keyword
  // leaves all of them blank.
  EXPECT_EQ(h.date + h.time, Padded(c.date, qwk_header::kDate.length + qwk_header::kTime.length)) << c.text;
}

// Of From and Path the later one in the file wins, and a Path counts by what follows its last "!".
// For Subject and Date the first one wins: a Date found inside the Subject line keeps the real
// Date line from being used. The search does not stop at the empty line that ends the header.
const KeywordCase kKeywordCases[] = {
    {"address only", "From: bob@host.example\n", "BOB@HOST.EXAMPLE", "", ""},
    {"name in parentheses cut to 24", "From: (A Name Longer Than Twenty-Four) x\n", "A NAME LONGER THAN TWENT", "", ""},
    {"words after the name", "From: x@y (Bob) Jr\n", "BOB JR", "", ""},
    {"no blank after the colon", "From:x@y\n", "", "", ""},
    {"From after Path", "Path: a!b!carol\nFrom: carol@b (Carol)\n", "CAROL", "", ""},
    {"Path after From", "From: carol@b (Carol)\nPath: a!b!dave\n", "DAVE", "", ""},
    {"Path alone", "Path: erin\n", "ERIN", "", ""},
    {"empty Subject", "Subject:\n", "", "", ""},
    {"first Subject kept", "Subject: first\nSubject: second\n", "", "first", ""},
    {"Date inside the Subject", "Subject: Date: 3 Mar 93 04:05\nDate: 1 Jan 90 01:01\n", "", "Date: 3 Mar 93 04:05", "03-03-9304:05"},
    {"a date without a year", "Date: 14 Mar\n", "", "", "03-14-8001:00"},
    {"keywords in the text count", "\nbody text\nFrom: (Late Name)\n", "LATE NAME", "", ""},
};

INSTANTIATE_TEST_SUITE_P(QwkMessage, KeywordTest, ::testing::ValuesIn(kKeywordCases), ByCaseName());

// The clock time is taken as written, with no shift for the zone: 00:30 -0500 stays 00:30. Parts
// that are missing or out of range get defaults: month 01 for "Foo", day 01 for 99, year 80 when
// there is none, and 01:00 for 77:88. A four-digit year keeps its last two digits.
TEST_F(QwkMessageTest, DatesBecomeMonthDayYearAndHoursMinutes) {
  const struct {
    const char* line;
    const char* date;
    const char* time;
  } cases[] = {
      {"Date: Fri, 22 Nov 91 15:55:36 GMT", "11-22-91", "15:55"},
      {"Date: 5 jan 92 00:07:00", "01-05-92", "00:07"},
      {"Date: Tue, 22 Dec 2026 10:01:50 +0000", "12-22-26", "10:01"},
      {"Date: 1 Jan 2000 00:30:00 -0500", "01-01-00", "00:30"},
      {"Date: 9 Feb 00 23:59", "02-09-00", "23:59"},
      {"Date: 3 Foo 91 12:00:00", "01-03-91", "12:00"},
      {"Date: 14 Mar", "03-14-80", "01:00"},
      {"Date:", "01-01-80", "01:00"},
      {"Date: Mon,  7   Apr 1997   8:09:10 EST", "04-07-97", "08:09"},
      {"Date: 7 Apr 97 8:09:10 +0000 (EST, daylight)", "04-07-97", "08:09"},
      {"Date: 99 Dec 91 77:88", "12-01-91", "01:00"},
  };
  for (const auto& c : cases) {
    std::string date, time;
    ConvertMessageDate(c.line, date, time);
    EXPECT_EQ(date, c.date) << c.line;
    EXPECT_EQ(time, c.time) << c.line;
  }
}

TEST_F(QwkMessageTest, TextConversion) {
  // CR before LF is dropped, a lone CR and other bytes stay, Ctrl-Z ends the text.
  PutMessage("5", std::string("a\r\nb\rc\t\x01\xFF\n\x1Ahidden\n"));
  Pack("5");
  Finish();
  EXPECT_EQ(Records(3), Padded("a\xE3" "b\rc\t\x01\xFF\xE3", kRecord));
  EXPECT_EQ(HeaderFields(2).block_count, InField("2", qwk_header::kBlockCount));
}

TEST_F(QwkMessageTest, ExactMultipleOfARecordGetsNoExtraRecord) {
  // With its line end the text is exactly 128 bytes, so rounding up to whole records must not add
  // a blank one.
  PutMessage("6", std::string(kRecord - 1, 'y') + "\n");
  Pack("6");
  Finish();
  EXPECT_EQ(Records(3), std::string(kRecord - 1, 'y') + "\xE3");
  EXPECT_EQ(HeaderFields(2).block_count, InField("2", qwk_header::kBlockCount));
}

TEST_F(QwkMessageTest, EightyFourLineEndsStayOneMessage) {
  // One line end below the number at which a message is split.
  PutMessage("7", Lines(84, "line of text"));
  Pack("7");
  Finish();
  PacketCheckResult check = CheckPacket(dir / "pkt");
  EXPECT_TRUE(check.problems.empty()) << check.problems[0];
  ASSERT_EQ(check.headers.size(), 1u);
  // 84 lines of 13 bytes are 1092 bytes, which round up to 9 records; with the header the count is
  // 10.
  EXPECT_EQ(static_cast<std::size_t>(check.headers[0].block_count), 1 + (84 * 13 + kRecord - 1) / kRecord);
  // TotalFound counts parts, not message files: it is 1 here and 2 for a message split once.
  EXPECT_EQ(Session.TotalFound, 1);
}

// Describes how a message goes on after its 85th line end: the record that closes the first part
// holds the carried line and the notice, and the second part takes up the text behind them.
struct SplitCase {
  const char* name;
  std::string carried;  // what follows the 85th line end in the file
  std::string notice_record;
  std::string next_text;  // the second part's text records
};

class SplitTest : public QwkMessageTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitTest, SplitCarriesTheLineAndTheNotice) {
  const SplitCase& c = GetParam();
  // 85 lines of 127 characters and the line end: one record each.
  PutMessage("8", Lines(85, std::string(kRecord - 1, 'z')) + c.carried);
  Pack("8");
  Finish();
  std::string records = Records(2);
  ASSERT_GE(records.size(), kRecord * 88);
  // The header, 85 text records and the record with the notice make 87.
  EXPECT_EQ(DecodeHeader(records).block_count, InField("87", qwk_header::kBlockCount));
  EXPECT_EQ(records.substr(86 * kRecord, kRecord), c.notice_record) << c.carried;
  std::string second = records.substr(87 * kRecord);
  int blocks = static_cast<int>(second.size() / kRecord);
  // The second part's header is the first's up to its BlockCount.
  const std::size_t before_count = qwk_header::kBlockCount.offset;
  EXPECT_EQ(second.substr(0, before_count), records.substr(0, before_count));
  EXPECT_EQ(std::stoi(DecodeHeader(second).block_count), blocks);
  // When nothing follows the 85th line end, the second part is a header alone and this text is
  // empty.
  EXPECT_EQ(second.substr(kRecord), c.next_text) << c.carried;
  EXPECT_EQ(Session.TotalFound, 2);
  PacketCheckResult check = CheckPacket(Session.MsgDir.c_str());
  EXPECT_TRUE(check.problems.empty()) << check.problems[0];
  // The first part occupies records 2 to 88, so the second header is record 89.
  EXPECT_EQ(check.index[1], (std::vector<uint32_t>{2, 89}));
}

// The notice is 36 characters with its leading E3h. That byte also ends the carried line, whose
// own line end is not packed.
const std::string kNotice = "\xE3---> Continued in next message <---";

// The closing record is limited to 128 bytes. A carried line gives it at most 93 characters here,
// followed by the first 35 of the notice, whose last "-" is cut off. What is left of the line
// opens the second part: of 100 "M", 93 stay and 7 move on.
const SplitCase kSplitCases[] = {
    {"a short line", "short\nnext\n", Padded("short" + kNotice, qwk_header::kSize), Padded("next\xE3", qwk_header::kSize)},
    {"nothing", "", Padded(kNotice, qwk_header::kSize), ""},
    {"a long line cut by the notice", std::string(93, 'L') + "rest\n", std::string(93, 'L') + kNotice.substr(0, 35), Padded("rest\xE3", qwk_header::kSize)},
    {"no line end", std::string(100, 'M'), std::string(93, 'M') + kNotice.substr(0, 35), Padded("MMMMMMM", qwk_header::kSize)},
};

INSTANTIATE_TEST_SUITE_P(QwkMessage, SplitTest, ::testing::ValuesIn(kSplitCases), ByCaseName());

// A message without line ends long enough to need a seven-digit BlockCount
// is split before it gets there, with the notice closing the first part.
TEST_F(QwkMessageTest, APartNeverOutgrowsSixDigitsOfBlockCount) {
  // At 128 bytes a record this is 101 records more than the 999,999 blocks a six-digit count can
  // express, before any header is counted.
  const std::size_t text_records = 1000100;
  PutMessage("9", std::string(text_records * kRecord, 'w'));
  Pack("9");
  Finish();
  std::ifstream packet(dir / "pkt/MESSAGES.DAT", std::ios::binary);
  // Reads one record by its number, counted from 1. Records would load the whole packet of about
  // 128 MB for each call.
  auto record = [&packet](std::size_t number) {
    std::string bytes(kRecord, '\0');
    packet.seekg(static_cast<std::streamoff>((number - 1) * kRecord));
    packet.read(bytes.data(), kRecord);
    return bytes;
  };
  // Six digits fill the field, so no padding is expected.
  EXPECT_EQ(DecodeHeader(record(2)).block_count, "999999");
  // The last of the first part's 999,998 text records: 93 characters of text, then the notice cut
  // to 35.
  EXPECT_EQ(record(2 + 999998).substr(93, 35), std::string("\xE3---> Continued in next message <---").substr(0, 35));
  std::string second = record(2 + 999999);
  const std::size_t before_count = qwk_header::kBlockCount.offset;
  EXPECT_EQ(second.substr(0, before_count), record(2).substr(0, before_count));
  // Header, the 999,997 text records the first part held less, and the notice
  // took 93 characters of one.
  std::size_t rest = text_records - 999997;
  // 103 records of text less 93 characters still round up to 103, and the header makes 104.
  std::size_t second_records = 1 + (rest * kRecord - 93 + kRecord - 1) / kRecord;
  EXPECT_EQ(std::stoul(DecodeHeader(second).block_count), second_records);
  packet.seekg(0, std::ios::end);
  // The 1 stands for the record ahead of the first header.
  EXPECT_EQ(static_cast<std::size_t>(packet.tellg()), (1 + 999999 + second_records) * kRecord);
  EXPECT_EQ(Session.TotalFound, 2);
}

TEST_F(QwkMessageTest, IndexRecordsOfTwoMessages) {
  PutMessage("1", std::string(300, 'a'));
  PutMessage("2", "b\n");
  Pack("1");
  Pack("2");
  Finish();
  // 300 bytes take three records, 3 to 5, so the header of the second message is record 6.
  EXPECT_EQ(Packet("001.NDX"), IndexBytes({{2, 1}, {6, 1}}));
}

TEST_F(QwkMessageTest, AreaNumbersAboveAByte) {
  // Each message takes a header and one text record, so the headers are records 2, 4 and 6 of the
  // one packet.
  for (uint16_t area : {255, 256, 300}) {
    EnterArea(area, "big");
    PutMessage("1", "x\n");
    Pack("1");
    Finish();
  }
  // The second value of an index record does not hold the full area number: 255 gives 0 and 256
  // gives 1. The file name and the header's conference number do keep it.
  EXPECT_EQ(Packet("255.NDX"), IndexBytes({{2, 0}}));
  EXPECT_EQ(Packet("256.NDX"), IndexBytes({{4, 1}}));
  EXPECT_EQ(HeaderFields(6).conference_number, 300);
  EXPECT_TRUE(CheckPacket(dir / "pkt").problems.empty());
}

TEST_F(QwkMessageTest, BadInputIsPackedOrEndsWithTheReadMessage) {
  std::string binary;
  // 7919 is odd, so its multiples run through all 256 byte values. 1Ah is replaced by zero because
  // it would end the text at that point.
  for (int i = 0; i < 5000; ++i) binary += static_cast<char>((i * 7919) % 256 == 0x1A ? 0 : (i * 7919) % 256);
  PutMessage("1", binary);
  PutMessage("2", std::string(100000, 'w'));
  PutMessage("3", "");
  PutMessage("4", std::string(600, 'q') + "Subject: hidden in a long line\n");
  for (const char* name : {"1", "2", "3", "4"}) Pack(name);
  Finish();
  PacketCheckResult check = CheckPacket(dir / "pkt");
  EXPECT_TRUE(check.problems.empty()) << check.problems[0];
  // The index has one entry for each part, which is also what TotalFound counts.
  EXPECT_EQ(static_cast<float>(check.index[1].size()), Session.TotalFound);
  // A message file that does not exist ends the run with exit code 2; Run returns that code
  // instead of letting the test program end.
  std::optional<int> code = Run([this] { Pack("gone"); });
  EXPECT_EQ(code, 2);
  EXPECT_NE(Log().find("! ! Can't read " + AreaDir(1) + "/gone\r\n! Error # "), std::string::npos);
}

}  // namespace

namespace {

// The text records of a message as a reader finds them: each line end (CR LF
// or LF) becomes E3h, a lone CR stays, Ctrl-Z ends the text, and the last
// record is filled with spaces.
std::string TextRecords(const std::string& file) {
  std::string out;
  for (std::size_t i = 0; i < file.size() && file[i] != '\x1A'; ++i) {
    // Only a carriage return directly before a line feed is skipped; the line feed then gives the
    // single E3h.
    if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') continue;
    out += file[i] == '\n' ? '\xE3' : file[i];
  }
  // Rounds up to whole records: 129 bytes become 256, while 128 and 0 stay as they are.
  out.resize((out.size() + qwk_header::kSize - 1) / qwk_header::kSize * qwk_header::kSize, ' ');
  return out;
}

// Messages far longer than the reader's first buffer (one beyond the size it
// holds whole, too) are packed byte for byte, line ends of both kinds mixed.
class LongMessageTest : public QwkMessageTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(LongMessageTest, LongMessagesArePackedByteForByte) {
  const std::size_t width = GetParam();
  std::string text = "Subject: long lines\r\n\r\n";
  // With the subject, the empty line and "last" there are 83 line ends, few enough for the message
  // to stay in one part.
  for (int line = 0; line < 80; ++line) {
    std::string body(width, static_cast<char>('a' + line % 26));
    body[width / 2] = '\r';  // a lone carriage return is text
    text += body + (line % 2 ? "\r\n" : "\n");
  }
  text += "last\n\x1Ahidden beyond the end\n";
  PutMessage("8", text);
  Pack("8");
  Finish();
  EXPECT_EQ(HeaderFields(2).subject, InField("long lines", qwk_header::kSubject));
  std::string records = Records(3);
  std::string want = TextRecords(text);
  // The sizes have to match before the comparison below, because mismatch is given only the end of
  // the first range.
  ASSERT_EQ(records.size(), want.size());
  auto differ = std::mismatch(records.begin(), records.end(), want.begin()).first;
  EXPECT_TRUE(differ == records.end()) << "first difference at byte " << differ - records.begin();
}

INSTANTIATE_TEST_SUITE_P(QwkMessage, LongMessageTest, ::testing::Values<std::size_t>(3000, 70000),
                         [](const ::testing::TestParamInfo<std::size_t>& param) {
                           // Test names may hold only letters and digits here, so the width is
                           // appended to a word.
                           return "LinesOf" + std::to_string(param.param);
                         });

// Control bytes, line ends of both kinds, lone carriage returns, bytes above
// 7Fh and Ctrl-Z, at every place a record and an eight-byte word can put them,
// give the records a reader expects.
TEST_F(QwkMessageTest, ControlBytesAnywhereArePackedByteForByte) {
  const std::string pieces[] = {"\r\n", "\n", "\r", "\t", std::string(1, '\0'), "\x01", "\x1F", "\x20",
                                "\x7F", "\x80", "\x8A", "\x9A", "\xE3", "\xFF", "word", "longer words "};
  // Sixteen shifts put the same kinds of pieces at each offset within an eight-byte word, twice
  // over.
  for (std::size_t shift = 0; shift < 16; ++shift) {
    SCOPED_TRACE(shift);
    // The writer's state is cleared so that each round begins a new packet and its message is
    // again at record 2.
    PacketWriter = PacketWriterState{};
    StartPacket();
    std::string text = "Subject: mixed\r\n\r\n" + std::string(shift, 'p');
    // The seed depends only on the shift, so each round has its own sequence and a failure can be
    // repeated.
    uint32_t state = static_cast<uint32_t>(shift) + 1;
    int line_ends = 0;
    while (text.size() < 3000) {
      state = state * 1103515245u + 12345u;
      const std::string& piece = pieces[(state >> 16) % std::size(pieces)];
      // Fewer than 85 line ends keep the message in one part.
      if (piece.back() == '\n' && ++line_ends > 80) continue;
      text += piece;
    }
    // The closing run is 0 to 105 characters long, which varies how full the last record is. What
    // follows Ctrl-Z must not reach the packet.
    text += std::string(shift * 7 % 300, 'q') + "\x1Ahidden\r\n";
    PutMessage("9", text);
    Pack("9");
    Finish();
    std::string records = Records(3);
    std::string want = TextRecords(text);
    ASSERT_EQ(records.size(), want.size());
    auto differ = std::mismatch(records.begin(), records.end(), want.begin()).first;
    EXPECT_TRUE(differ == records.end()) << "first difference at byte " << differ - records.begin();
  }
}

}  // namespace

// The email file is found whatever the letter case of its name on disk.
TEST_F(QwkMessageTest, EmailFileNamedInOtherLettersIsFound) {
  EnterArea(0, "email");
  // Written directly, because PutMessage would name the file joe.9 in small letters.
  WriteFile(AreaDir(0) + "/JOE.9", "Subject: found\n\nthe text\n");
  Pack("9");
  Finish();
  EXPECT_EQ(Records(3), Padded("Subject: found\xE3\xE3the text\xE3", kRecord));
}

namespace {

// Messages longer than one read of the message file: the header and the text
// records come out as if the file had been read whole, wherever the ends of
// the reads fall.
constexpr std::size_t kReadPiece = 64 * 1024;

// The head adds five line ends, the empty line included, which count toward the limit of a part.
std::string FourLineHead(const std::string& subject) {
  return "Path: news.host!alice\r\nFrom: alice@host.example (Alice)\r\nSubject: " + subject +
         "\r\nDate: Fri, 22 Nov 91 15:55:36 GMT\r\n\r\n";
}

struct PieceCase {
  const char* name;
  std::string file;
  std::string subject;  ///< as the header's field holds it
};

std::vector<PieceCase> PieceCases() {
  std::string head = FourLineHead("Two pieces");
  // The CR of a CR LF is the first read's last byte, its LF the second's first.
  std::string straddle = head + std::string(kReadPiece - 1 - head.size(), 'a') + "\r\nlast line\r\n";
  // Fewer line ends than a part holds, so that the message is one part.
  std::string lines;
  // 70 lines of 2001 bytes are 140,070 bytes, beyond two reads of 65,536, and with the head there
  // are 75 line ends.
  for (int i = 0; i < 70; ++i) lines += std::string(2000, static_cast<char>('b' + i % 20)) + "\n";
  return {
      {"CrLfAcrossTheReadEnd", straddle, "Two pieces"},
      {"LfLinesOverThreeReads", FourLineHead("Three") + lines, "Three"},
      {"CtrlZInTheSecondRead", head + std::string(70000, 'c') + "\r\nend\r\n\x1A" "after the end\r\n", "Two pieces"},
      {"SubjectPastTheFirstRead",
       "Path: news.host!alice\r\nX-Long: " + std::string(70000, 'y') +
           "\r\nFrom: alice@host.example (Alice)\r\nSubject: Far down\r\nDate: Fri, 22 Nov 91 15:55:36 GMT\r\n\r\nBody\r\n",
       "Far down"},
  };
}

class MessagePiecesTest : public QwkMessageTest, public ::testing::WithParamInterface<PieceCase> {};

// Looks at the fields by their fixed places in the record: 25 characters of subject from offset 71
// and 6 of BlockCount from offset 116.
TEST_P(MessagePiecesTest, RecordsAreThoseOfTheWholeFile) {
  const PieceCase& c = GetParam();
  PutMessage("7", c.file);
  Pack("7");
  Finish();
  std::string want = TextRecords(c.file);
  std::string header = Header(2);
  EXPECT_EQ(header.substr(71, 25), Padded(c.subject, 25));
  // want is already a whole number of records, so the division is exact and the 1 added is the
  // header.
  EXPECT_EQ(header.substr(116, 6), Padded(std::to_string(want.size() / 128 + 1), 6));
  std::string records = Records(3);
  ASSERT_EQ(records.size(), want.size());
  auto differ = std::mismatch(records.begin(), records.end(), want.begin()).first;
  EXPECT_TRUE(differ == records.end()) << "first difference at byte " << differ - records.begin();
}

INSTANTIATE_TEST_SUITE_P(BigFiles, MessagePiecesTest, ::testing::ValuesIn(PieceCases()), ByCaseName());

}  // namespace
