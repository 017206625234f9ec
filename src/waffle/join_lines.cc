/*
 * Reads the caller's join file once into memory and answers lookups by area name from there.
 * LoadJoinLines fills the shared JoinLines state: the lines in file order, an index from folded
 * name to positions in that list, and the line end. It must run before the lookups, which only
 * read what is held. ForgetJoinLines resets the state, so that the next load goes back to the
 * disk.
 */
#include "waffle/join_lines.h"

#include <cerrno>
#include <string>
#include <unordered_map>

#include "base/activity_log.h"
#include "base/ascii_case.h"
#include "base/door_exit.h"
#include "base/door_session.h"
#include "platform/console.h"
#include "platform/dos_env.h"
#include "platform/dos_file.h"

namespace {

// JoinLinesOf returns a reference, so its empty answer must outlive the call.
const std::vector<std::size_t> kNone;

// The join file's own line end, as its first line has it; CR LF for a file
// with no line end at all.
std::string ReadLineEnd() {
  // Opened as bytes, since a text-mode read may hide the CR that is looked for here.
  DosFile raw(DosOpen(Session.JoinFile.view(), "rb"));
  if (raw == nullptr) return "\r\n";
  std::string end = "\r\n";
  for (int c = 0, before = -1; (c = DosGetc(raw.get())) >= 0; before = c) {
    if (c == '\n') {
      if (before != '\r') end = "\n";
      break;
    }
  }
  return end;
}

}  // namespace

JoinLinesState JoinLines;

bool ReadWholeLine(DosStream* file, std::string& line) {
  line.clear();
  char buffer[128];
  bool got = false;
  while (DosGets(file, buffer, sizeof buffer)) {
    got = true;
    // A longer line arrives in pieces of up to 127 characters, joined until one ends in a newline.
    line += buffer;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      return true;
    }
  }
  // A last line without a line end still counts as a line; the call after it returns false.
  return got;
}

void LoadJoinLines() {
  if (JoinLines.Loaded) return;
  DosFile file(DosOpen(Session.JoinFile.view(), "a+"));
  if (file == nullptr) {
    // The run ends before the begin lines say anything of the caller's files:
    // the log is told which file and why.
    std::string line = "Error opening " + HostPath(Session.JoinFile) + ": " + DosErrorText(errno);
    ConsoleWriteError(line + "\n");
    WriteLog("! " + line);
    EndProgram(1);
  }
  DosSeek(file.get(), 0, kDosSeekSet);
  JoinLines.Lines.clear();
  JoinLines.ByName.clear();
  std::string text;
  while (ReadWholeLine(file.get(), text)) {
    if (text.empty()) continue;
    JoinLine line;
    std::size_t blank = text.find(' ');
    line.HasBlank = blank != std::string::npos;
    line.Name = text.substr(0, blank);
    if (line.HasBlank) line.Pointer = text.substr(blank + 1);
    // The index entry is made before the line is appended, so the size is the position the line is
    // about to take.
    JoinLines.ByName[FoldAscii(line.Name)].push_back(JoinLines.Lines.size());
    JoinLines.Lines.push_back(std::move(line));
  }
  file.reset();
  JoinLines.LineEnd = ReadLineEnd();
  JoinLines.Loaded = true;
}

std::string_view JoinLineEnd() { return JoinLines.LineEnd; }

std::vector<JoinLine>& HeldJoinLines() { return JoinLines.Lines; }

const std::vector<std::size_t>& JoinLinesOf(std::string_view area_name) {
  auto found = JoinLines.ByName.find(FoldAscii(area_name));
  return found == JoinLines.ByName.end() ? kNone : found->second;
}

std::string_view JoinPointerText(const JoinLine& line) {
  if (!line.HasBlank) return "0";
  // A pointer "123456789012" gives "1234567890", which fits LastRead; the full text stays in the
  // line for writing back.
  return std::string_view(line.Pointer).substr(0, 10);
}

void ForgetJoinLines() { JoinLines = JoinLinesState{}; }
