/*
 * Writes the files of a Waffle board under one root and fills the door's global Session to match
 * them. Board works out the paths and writes the files, while the StartUp functions put the same
 * paths into Session, so both sides must agree. A test calls FreshDoor first, then a StartUp
 * function, then EnterArea and PackMessage if it packs messages, and LeaveDoor at the end.
 */
#include "support/board_builder.h"

#include "base/door_session.h"
#include "platform/system_log.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_file.h"
#include "platform/fossil.h"
#include "qwk/index_file.h"
#include "session/door_flow.h"
#include "support/board_files.h"

std::string MessageFile(const std::vector<HeaderLine>& header, std::string_view text) {
  std::string file;
  for (const HeaderLine& line : header) file += line.name + ": " + line.value + "\n";
  file += "\n";
  file += text;
  return file;
}

Board::Board(std::string root, BoardPaths paths) : root_(std::move(root)), paths_(std::move(paths)) {}

std::string Board::At(std::string_view relative) const { return root_ + "/" + std::string(relative); }

std::string Board::AreaDir(std::string_view forum) const {
  std::string dir = NewsDir() + "/" + std::string(forum);
  // Starts behind NewsDir() and its slash, so dots in the root itself stay as they are:
  // "comp.lang.c" becomes comp/lang/c under the news directory.
  for (std::size_t at = NewsDir().size() + 1; at < dir.size(); ++at) {
    if (dir[at] == '.') dir[at] = '/';
  }
  return dir;
}

bool Board::WriteStatic(std::string_view netnews) const {
  // The forums file is given by its bare name, the user directory by its full path;
  // StartUpWaffleFiles sets Session in the same way.
  return WriteFile(StaticFile(), "user: " + UserDir() + "\nforums: forums\nnetnews: " + std::string(netnews) + "\n");
}

bool Board::WriteForums(const std::vector<std::string>& forums) const {
  std::string text = "DEFAULT /dir=" + NewsDir() + "\n";
  for (const std::string& forum : forums) text += forum + "\n";
  return WriteFile(ForumsFile(), text);
}

bool Board::WriteJoin(std::string_view text, std::string_view user) const { return WriteFile(JoinFile(user), text); }

bool Board::PutMessage(std::string_view forum, std::string_view name, std::string_view bytes) const {
  return WriteFile(AreaDir(forum) + "/" + std::string(name), bytes);
}

bool Board::PutEmail(int number, std::string_view bytes, std::string_view user) const {
  // Number 3 for JOE is the file JOE.3 in JOE's own directory.
  return WriteFile(CallerDir(user) + "/" + std::string(user) + "." + std::to_string(number), bytes);
}

bool Board::WriteConfig(std::string_view text) const { return WriteFile(ConfigFile(), text); }

std::string Board::Log() const { return ReadFile(LogFile()).value_or(""); }

std::string Board::LogLines() const { return WithoutCarriageReturns(Log()); }

// The 1 between the day and the hour is the weekday, Monday; a change of date has to change it as
// well.
void SetBoardTime(FakeClock& clock) { clock.SetLocalTime(2026, 12, 21, 1, 10, 49, 25); }

// The fakes are installed by address, so they have to live until LeaveDoor takes them out again.
void FreshDoor(FakeClock& clock, FakeConsole& console) {
  // An in-process run leaves the machine's system log alone.
  SystemLogInstall([](SystemLogLevel, std::string_view) {});
  CloseAllStreams();
  ResetDoor();
  ClockInstall(&clock);
  ConsoleInstall(&console);
}

void LeaveDoor() {
  SystemLogInstall(nullptr);
  ClockInstall(nullptr);
  ConsoleInstall(nullptr);
  // FreshDoor installs no FOSSIL driver, but a test may have put in its own.
  FossilInstall(nullptr);
  CloseAllStreams();
  ResetDoor();
}

void StartUpCaller(const Board& board) {
  Session.UserId = "JOE";
  Session.RealName = "Joe Smith";
  Session.FromTemplate = "%A (%W)";
  Session.BBSid = "TESTBBS";
  Session.LogFile = board.LogFile();
}

void StartUpWaffleFiles(const Board& board) {
  Session.StaticFile = board.StaticFile();
  Session.UserDir = board.UserDir();
  Session.ForumsFile = "forums";
  Session.JoinFile = board.JoinFile();
  // Both names grow from the join file's path, so the two files lie beside it in the caller's
  // directory.
  Session.JoinSelectFile = board.JoinFile() + ".TS";
  Session.NewJoinFile = board.JoinFile() + ".NEW";
}

void StartUpSession(const Board& board, const std::string& work_dir) {
  StartUpCaller(board);
  StartUpWaffleFiles(board);
  Session.ScanDir = work_dir;
  Session.MsgDir = work_dir;
  Session.CompDir = work_dir;
  Session.MaxMsgsPer = 100;
  Session.MaxMsgsTotal = 500;
}

// The records follow each other with no header or separator, which is the layout DecodeScanRecords
// steps through.
void WriteScanRecords(DosStream* stream, const std::vector<TestArea>& areas, const std::string& directory) {
  for (const TestArea& a : areas) {
    ScanRecord r;
    r.Number = static_cast<uint16_t>(a.number);
    r.Name = a.name;
    r.Directory = directory;
    r.QwkName = a.number == ScanRecord::kEmailArea ? "Email" : "Area";
    r.LastRead = "0";
    uint8_t bytes[scan_record::kSize];
    EncodeScanRecord(r, bytes);
    DosWrite(stream, bytes, sizeof bytes);
  }
}

std::vector<TestArea> ReplyAreas() { return {{0, "Email Messages"}, {3, "comp.lang.c"}, {5, "local"}}; }

std::vector<ScanRecord> DecodeScanRecords(std::string_view bytes) {
  std::vector<ScanRecord> records;
  // Takes a record only when all its bytes are there: two and a half records give two, and an
  // empty input gives none.
  for (std::size_t at = 0; at + scan_record::kSize <= bytes.size(); at += scan_record::kSize) {
    ScanRecord r;
    DecodeScanRecord(reinterpret_cast<const uint8_t*>(bytes.data() + at), r);
    records.push_back(r);
  }
  return records;
}

void EnterArea(uint16_t number, std::string_view name, std::string_view qwk_name, const std::string& directory,
               float tally) {
  // Starts from a blank record so that nothing of the area before, such as its LastRead, carries
  // over.
  Session.Area = ScanRecord();
  Session.Area.Number = number;
  Session.Area.Name = name;
  Session.Area.QwkName = qwk_name;
  Session.Area.Directory = directory;
  Session.Area.Tally = tally;
}

// Needs a current area from EnterArea. Two calls from zero leave Tally and TotalFound at 2; after
// the next EnterArea the tally starts again at 0, while a third message brings the total to 3.
void PackMessage(std::string_view name) {
  Session.Area.Tally += 1;
  Session.TotalFound += 1;
  // WriteAreaMessage takes no arguments, so the name and both counts must be in Session before the
  // call.
  Session.MessageName = name;
  WriteAreaMessage();
}
