#include "reply/reply_fixture.h"

#include <sstream>

#include "base/byte_fields.h"
#include "base/door_session.h"
#include "base/work_dir.h"
#include "platform/dos_dir.h"
#include "platform/dos_env.h"
#include "platform/dos_file.h"
#include "qwk/qwk_message.h"
#include "records/qwk_header.h"
#include "records/scan_list_record.h"

void ReplyTest::SetUp() {
  DoorTest::SetUp();
  // Keys typed by a test answer the prompts; none is type-ahead.
  console.type_ahead = false;
  std::tm when = clock.LocalTime();
  when.tm_zone = "EST";
  clock.SetLocalTime(when);
  StartUpCaller(board);
  Session.MsgDir = dir.path() + "/tmp\\TMsgs";
  Session.CompDir = dir.path() + "/tmp\\TComp";
  PrepareWorkDir(Session.MsgDir.view());
  PrepareWorkDir(Session.CompDir.view());
  msgs = dir / "tmp/TMsgs";
  comp = dir / "tmp/TComp";
  refused = dir / "tmp/Refused";
  // Whatever runs the news and mail programs finds an interpreter that only
  // records its command line and refuses, so every handed-over reply is kept.
  // It reads nothing: the "< file" of the tail is the interpreter's to do, and
  // without it the standard input left is the door's own.
  WriteScript(dir / "comspec", "printf '%s\\n' \"$*\" >> '" + dir.path() + "/comspec.log'\nexit 1\n");
  DosSetEnv("COMSPEC", dir / "comspec");
  WriteScanList(ReplyAreas());
}

void ReplyTest::TearDown() {
  DosSetEnv("COMSPEC", std::nullopt);
  DoorTest::TearDown();
}

void ReplyTest::WriteScanList(const std::vector<TestArea>& areas) {
  // A later call replaces the list, so the stream opened by the earlier one is closed first.
  if (Session.ScanListStream != nullptr) DosClose(Session.ScanListStream);
  Session.ScanListStream = DosOpen(dir / "tmp/TESSARY.SCN", "wb+");
  ASSERT_NE(Session.ScanListStream, nullptr);
  WriteScanRecords(Session.ScanListStream, areas, dir / "news");
}

void ReplyTest::WriteReplyMessages(const std::string& bytes) { WriteFile(msgs + "/TESTBBS.MSG", bytes); }

void ReplyTest::WriteTextReply(const std::string& bytes) { WriteFile(msgs + "/TESTBBS.TXT", bytes); }

std::vector<std::string> ReplyTest::KeptHandOffs() const {
  std::vector<std::string> kept;
  std::istringstream log(Log());
  std::string line;
  const std::string mark = "reply kept as ";
  while (std::getline(log, line)) {
    // Log lines end in CR LF and getline drops only the LF; a CR left on would become part of the
    // path.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t at = line.find(mark);
    // An unreadable file still adds an entry, "?", so the count matches the log.
    if (at != std::string::npos) kept.push_back(ReadFile(DosResolvePath(line.substr(at + mark.size()))).value_or("?"));
  }
  return kept;
}

std::string ReplyTest::InterpreterRecord() const { return ReadFile(dir / "comspec.log").value_or(""); }

std::string Golden(const std::string& name) {
  return GoldenFile("reply", name);
}
