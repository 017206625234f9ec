#include "reply/reply_fixture.h"

#include <sys/stat.h>

#include <cstdint>
#include <sstream>

#include "platform/dos_dir.h"
#include "platform/dos_env.h"
#include "platform/dos_file.h"
#include "qwk/qwk_message.h"
#include "records/qwk_header.h"
#include "records/scan_list_record.h"
#include "base/byte_fields.h"
#include "session/configuration.h"
#include "base/door_session.h"

void ReplyTest::SetUp() {
  DoorTest::SetUp();
  // Keys typed by a test answer the prompts; none is type-ahead.
  console.type_ahead = false;
  std::tm when = clock.LocalTime();
  when.tm_zone = "EST";
  clock.SetLocalTime(when);
  Session.UserId = "JOE";
  Session.RealName = "Joe Smith";
  Session.FromTemplate = "%A (%W)";
  Session.BBSid = "TESTBBS";
  Session.LogFile = dir / "tessary.log";
  Session.MsgDir = dir.path() + "/tmp\\TMsgs";
  Session.CompDir = dir.path() + "/tmp\\TComp";
  PrepareWorkDir(Session.MsgDir.view());
  PrepareWorkDir(Session.CompDir.view());
  msgs = dir / "tmp/TMsgs";
  comp = dir / "tmp/TComp";
  refused = dir / "tmp/Refused";
  // Whatever runs the news and mail programs finds an interpreter that only
  // records its command line and refuses, so every handed-over reply is kept.
  WriteFile(dir / "comspec", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + dir.path() +
                                 "/comspec.log'\ncat > /dev/null\nexit 1\n");
  chmod((dir / "comspec").c_str(), 0755);
  DosSetEnv("COMSPEC", dir / "comspec");
  WriteScanList({{0, "Email Messages"}, {3, "comp.lang.c"}, {5, "local"}});
}

void ReplyTest::TearDown() {
  DosSetEnv("COMSPEC", std::nullopt);
  CloseAllStreams();
  DoorTest::TearDown();
}

void ReplyTest::WriteScanList(const std::vector<TestArea>& areas) {
  if (Session.ScanListStream != nullptr) DosClose(Session.ScanListStream);
  Session.ScanListStream = DosOpen(dir / "tmp/TESSARY.SCN", "wb+");
  ASSERT_NE(Session.ScanListStream, nullptr);
  for (const TestArea& a : areas) {
    ScanRecord r;
    r.Number = static_cast<uint16_t>(a.number);
    r.Name = a.name;
    r.Directory = dir / "news";
    r.QwkName = a.number == 0 ? "Email" : "Area";
    r.LastRead = "0";
    uint8_t bytes[scan_record::kSize];
    EncodeScanRecord(r, bytes);
    DosWrite(Session.ScanListStream, bytes, sizeof bytes);
  }
}

void ReplyTest::WriteReplyMessages(const std::string& bytes) { WriteFile(msgs + "/TESTBBS.MSG", bytes); }

void ReplyTest::WriteTextReply(const std::string& bytes) { WriteFile(msgs + "/TESTBBS.TXT", bytes); }

std::vector<std::string> ReplyTest::KeptHandOffs() const {
  std::vector<std::string> kept;
  std::istringstream log(Log());
  std::string line;
  const std::string mark = "reply kept as ";
  while (std::getline(log, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t at = line.find(mark);
    if (at != std::string::npos) kept.push_back(ReadFile(DosResolvePath(line.substr(at + mark.size()))).value_or("?"));
  }
  return kept;
}

std::string ReplyTest::InterpreterRecord() const { return ReadFile(dir / "comspec.log").value_or(""); }

std::string FirstBlock(const std::string& bbs_id) {
  uint8_t block[qwk_header::kSize];
  PutField(block, 0, sizeof block, bbs_id);
  return std::string(reinterpret_cast<char*>(block), sizeof block);
}

std::string ReplyHeader(char status, const std::string& conference, const std::string& to,
                        const std::string& subject, const std::string& block_count) {
  QwkHeader header;
  header.status = status;
  header.message_number = conference;
  header.date = "12-21-26";
  header.time = "10:40";
  header.to = to;
  header.from = "JOE";
  header.subject = subject;
  header.block_count = block_count;
  uint8_t h[qwk_header::kSize];
  EncodeQwkHeader(header, h);
  return std::string(reinterpret_cast<char*>(h), sizeof h);
}

std::string TextBlocks(const std::string& text) {
  std::string padded = text;
  padded.append((qwk_header::kSize - text.size() % qwk_header::kSize) % qwk_header::kSize, ' ');
  return padded;
}

std::string Golden(const std::string& name) {
  return ReadFile(std::string(TESSARY_SOURCE_DIR) + "/tests/reply/golden/" + name).value_or("missing " + name);
}
