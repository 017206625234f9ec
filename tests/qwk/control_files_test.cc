/*
 * Drives the start of a packet through EnterArea, StartPacket, WriteAreaMessage and AddBulletins,
 * in that order for each area, and compares the resulting files with exact bytes. No message is
 * packed, so MESSAGES.DAT holds just its producer record and the area lists come from the areas
 * entered. The tests steer this through the shared Session, set before StartPacket runs. The
 * failure cases instead catch the exit and look for its reason in the log.
 */
#include "qwk/control_files.h"

#include "qwk/index_file.h"
#include "qwk/packet_state.h"
#include "qwk_fixture.h"
#include "records/producer_record.h"

namespace {

using ControlFilesTest = QwkTest;

TEST_F(ControlFilesTest, ControlDatDoorIdAndProducerRecordWhole) {
  WriteFile(dir / "bull/welcome.txt", "Hello\r\n");
  WriteFile(dir / "bull/bye.txt", "Bye\r\n");
  Session.QWKwelcome = dir / "bull/welcome.txt";
  Session.QWKbye = dir / "bull/bye.txt";
  // This file does not exist: CONTROL.DAT still names NEWS, but the packet gets no such file.
  Session.QWKfiles = dir / "bull/missing.dat";
  const struct {
    uint16_t number;
    const char* qwk_name;
    float tally;
  } areas[] = {{0, "Email", 0}, {1, "ComputersAndMore", -1}, {2, "misc", 0}};
  for (const auto& a : areas) {
    EnterArea(a.number, a.qwk_name, a.tally);
    StartPacket();
    WriteAreaMessage();
    AddBulletins();
  }
  // The 2 before the area list is the area count less one, for three areas. ComputersAndMore is
  // cut to ten characters.
  EXPECT_EQ(Packet("CONTROL.DAT"),
            "Test Board\r\nTestville\r\n555-0100\r\nJane Doe, Sysop\r\n00000,TSTBBS\r\n"
            "12-21-2026,09:05:07\r\nJOE\r\n\r\n0\r\n0\r\n2\r\n"
            "0\r\nEmail\r\n1\r\nComputersA\r\n2\r\nmisc\r\n"
            "WELCOME\r\nNEWS\r\nGOODBYE\r\n");
  EXPECT_EQ(Session.BBSid, "TSTBBS");
  EXPECT_EQ(Packet("DOOR.ID"),
            "DOOR = Tessary\r\nVERSION = 1.00\r\nSYSTEM = Waffle 1.64\r\n"
            "CONTROLNAME = TESSARY \r\nCONTROLTYPE = ADD\r\nCONTROLTYPE = DROP\r\n");
  std::string messages = Packet("MESSAGES.DAT");
  ASSERT_EQ(messages.size(), producer_record::kSize);
  const auto* record = reinterpret_cast<const uint8_t*>(messages.data());
  ProducerRecord producer = DecodeProducerRecord(record);
  EXPECT_EQ(producer.producer, "Produced by Qmail Compatible Tessary\n");
  EXPECT_EQ(producer.notice.back(), '\n');
  EXPECT_EQ(FieldBytes(record, producer_record::kBlank), std::string(producer_record::kBlank.length, ' '));
  EXPECT_EQ(PacketWriter.PacketRecordNumber, 1);
  EXPECT_EQ(Packet("WELCOME"), "Hello\r\n");
  EXPECT_EQ(Packet("GOODBYE"), "Bye\r\n");
  EXPECT_EQ(ListDir(dir / "pkt"),
            (std::vector<std::string>{"CONTROL.DAT", "DOOR.ID", "GOODBYE", "MESSAGES.DAT", "WELCOME"}));
}

// With LongHeaders=Yes the packet is QWKE: TOREADER.EXT names every area,
// with the flags of the joined ones, so the reader can offer the others.
TEST_F(ControlFilesTest, ReaderExtensionFileListsEveryAreaWithItsFlags) {
  Session.LongHeaders = 1;
  const struct {
    uint16_t number;
    const char* qwk_name;
    float tally;
  } areas[] = {{0, "Email", 0}, {1, "chat", -1}, {2, "misc", 0}};
  for (const auto& a : areas) {
    EnterArea(a.number, a.qwk_name, a.tally);
    StartPacket();
    WriteAreaMessage();
    AddBulletins();
  }
  // A tally of -1 leaves out the "a" flag, as for area 1; area 0 has P where the others have O.
  EXPECT_EQ(Packet("TOREADER.EXT"), "AREA 0 aP\r\nAREA 1 O\r\nAREA 2 aO\r\n");
}

TEST_F(ControlFilesTest, OnlyTheFirstStartActsAndOldFilesAreReplaced) {
  WriteFile(dir / "pkt/CONTROL.DAT", "stale\r\n");
  WriteFile(dir / "pkt/MESSAGES.DAT", std::string(1000, 'x'));
  EnterArea(0, "Email");
  StartPacket();
  WriteAreaMessage();
  StartPacket();
  // Neither the 1000 stale bytes nor a second record from the repeated StartPacket may remain in
  // the file.
  EXPECT_EQ(Packet("MESSAGES.DAT").size(), producer_record::kSize);
  std::string control = Packet("CONTROL.DAT");
  EXPECT_EQ(control.substr(0, 12), "Test Board\r\n");
  // These 12 bytes are the end of the line before, then area number 0 and its name.
  EXPECT_EQ(control.substr(control.size() - 12), "\r\n0\r\nEmail\r\n");
}

struct StartCase {
  const char* name;
  std::string msg_dir;  ///< under the board's directory
  std::size_t heap_limit;
  std::string fatal_line;  ///< "@" stands for the board's directory
};

class StartFailureTest : public ControlFilesTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartFailureTest, PacketThatCannotStartIsFatal) {
  const StartCase& c = GetParam();
  std::string fatal_line;
  // The board's directory is known only at run time, so "@" is replaced here and not in the table.
  for (char ch : c.fatal_line) fatal_line += ch == '@' ? dir.path() : std::string(1, ch);
  Session.MsgDir = dir / c.msg_dir;
  EnterArea(0, "Email");
  // Lowered only after EnterArea, so that StartPacket is what runs short of memory.
  DosSetHeapLimit(c.heap_limit);
  std::optional<int> code = Run([] { StartPacket(); });
  // The limit outlasts the call, so it is lifted before the checks and later tests allocate.
  DosSetHeapLimit(SIZE_MAX);
  EXPECT_TRUE(code.has_value());
  EXPECT_NE(Log().find(fatal_line), std::string::npos) << Log();
}

// Each case breaks one thing: the first has a missing directory and no heap limit, the second a
// usable directory and no heap. The expected text stops before the error number, which may vary.
const StartCase kStartCases[] = {
    {"unwritable packet directory", "no/such/dir", SIZE_MAX, "! ! Error opening @/no/such/dir/MESSAGES.DAT\r\n! Error # "},
    {"no heap for the header", "pkt", 0, "! ! Error allocating memory. Insufficient?\r\n! Error # "},
};

INSTANTIATE_TEST_SUITE_P(ControlFiles, StartFailureTest, ::testing::ValuesIn(kStartCases), ByCaseName());

}  // namespace
