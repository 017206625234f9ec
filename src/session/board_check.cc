/*
 * Examines a board's setup and prints a line for each problem it finds. RunBoardCheck clears the
 * shared BoardCheck state, runs CheckBoard, and turns the findings into output and an exit code.
 * CheckBoard goes from the switches through the configuration and the static file to the programs,
 * because the loaders fill Session and later checks read it. A check that finds a problem calls
 * Report and the run goes on; a loader that fails drops just the checks that depend on it.
 * CheckForumsFiles also gathers the areas whose articles CheckCaller has tested afterwards.
 */
#include "session/board_check.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/activity_log.h"
#include "base/ascii_case.h"
#include "base/door_exit.h"
#include "base/door_session.h"
#include "base/path_join.h"
#include "base/program_runner.h"
#include "base/text_trim.h"
#include "platform/console.h"
#include "platform/dos_dir.h"
#include "platform/dos_env.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"
#include "platform/fossil.h"
#include "platform/line_protocol.h"
#include "platform/path_probe.h"
#include "platform/program_search.h"
#include "platform/spawn.h"
#include "session/command_line.h"
#include "session/configuration.h"
#include "session/drop_file.h"
#include "session/setting_table.h"
#include "source/news_source.h"
#include "waffle/download_kind.h"
#include "waffle/forum_file.h"

namespace {

// What the check has found, in the order found.
struct BoardCheckState {
  // Finished lines without a line end; RunBoardCheck adds that, and takes the number of problems
  // and the exit code from the size.
  std::vector<std::string> Findings;
  /// The areas of the forums files that go into packets: name, directory.
  std::vector<std::pair<std::string, std::string>> Areas;
};

// Shared by all the checks below, so they need no list passed along. RunBoardCheck empties it
// first, or a second run in the same process would repeat old findings.
BoardCheckState BoardCheck;

void Report(std::string line) { BoardCheck.Findings.push_back(std::move(line)); }

// A path as a Linux sysop finds it: "/" separators, the real letter case of
// what exists, absolute.
std::string Shown(std::string_view dos_path) { return HostPath(dos_path); }

// The configuration file as its lines name it.
std::string ConfigName() { return Shown(Session.ConfigFile.view()); }

void CheckUnknownSettings() {
  for (const IgnoredLine& line : IgnoredConfigurationLines()) {
    std::string text = "Unknown setting on line " + std::to_string(line.number) + " of " + ConfigName() +
                       ", ignored: " + line.text;
    size_t equals = line.text.find('=');
    // An ignored line whose name is known once trimmed was refused for its blanks alone: "BBSid
    // =TESS" gives "BBSid " up to the equals sign, which trims to a real setting, so the hint is
    // added.
    if (equals != std::string::npos && FindSetting(TrimAround(std::string_view(line.text).substr(0, equals))) != nullptr) {
      text += " (no blank may stand before or after the setting's name: write it as Name=value)";
    }
    Report(text);
  }
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The plain decimal form the door reads a message count in, and nothing after it.
bool IsPlainNumber(std::string_view text) {
  // Takes a sign, digits with at most one point, then an exponent. "-2.5e3" passes with two digits
  // counted and the index at the end; "." fails for want of a digit, "1e" for want of an exponent,
  // and "10k" because the index stops at the k.
  size_t i = 0, digits = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  for (; i < text.size() && IsDecimalDigit(text[i]); ++i) ++digits;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && IsDecimalDigit(text[i]); ++i) ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    if (++i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i == text.size()) return false;
    for (; i < text.size() && IsDecimalDigit(text[i]); ++i) {
    }
  }
  return i == text.size();
}

// Compares without regard to letter case against a list whose words are parted by single blanks.
// The last word has no blank after it, so the end of the list closes it.
bool IsWordOf(std::string_view value, std::string_view words) {
  for (size_t at = 0; at < words.size();) {
    size_t end = words.find(' ', at);
    if (end == std::string_view::npos) end = words.size();
    if (EqualFolded(value, words.substr(at, end - at))) return true;
    at = end + 1;
  }
  return false;
}

// What the door would make of a value other than the sysop meant; empty when
// it takes the value as written.
std::string ValueFault(const SettingRow& row, std::string_view value) {
  // A semicolon counts as a note just at the start of the value or after a blank or tab: "50 ;per
  // area" is reported, "a;b" is left alone. This comes before the tests by form, so a note gets
  // its own advice instead of "not a number".
  size_t note = value.find(';');
  if (note != std::string_view::npos && (note == 0 || value[note - 1] == ' ' || value[note - 1] == '\t')) {
    return "a note after the value is taken as part of it: put notes on lines of their own";
  }
  // Words and trimmed texts may carry blanks at the end. For the other forms such blanks are a
  // finding of their own, given before the value itself is judged.
  bool trimmed = row.Form == SettingForm::kWord || row.Form == SettingForm::kTrimmed;
  if (!trimmed && !value.empty() && (value.back() == ' ' || value.back() == '\t')) {
    return "blanks after the value are taken as part of it: take them off";
  }
  std::string fallback = row.Default.empty() ? std::string("unset") : std::string(row.Default);
  std::string_view word = TrimAround(value);
  switch (row.Form) {
    case SettingForm::kText:
    case SettingForm::kTrimmed:
      return "";
    case SettingForm::kNumber:
      // An empty number passes here; for the two message limits CheckSettings reports the zero
      // that results.
      if (value.empty() || IsPlainNumber(word)) return "";
      return "not a number: the door reads it as 0";
    case SettingForm::kCount:
      // At most seven digits, so 9999999 is the largest count accepted. Unlike a number, an empty
      // count is a finding, and so is a blank in front, since the untrimmed value is tested.
      if (!value.empty() && value.size() <= 7 && value.find_first_not_of("0123456789") == std::string_view::npos) {
        return "";
      }
      return "not a whole number (digits only, no unit): the door keeps " + fallback;
    case SettingForm::kWord: {
      if (word.empty() || IsWordOf(word, row.Words)) return "";
      std::string words;
      // Turns the blanks of the word list into " or ", so that "A B C" reads "A or B or C" in the
      // message.
      for (char c : row.Words) words += c == ' ' ? std::string(" or ") : std::string(1, c);
      return "the door takes " + words + ", and reads anything else as " + fallback;
    }
  }
  return "";
}

void CheckSettingValues() {
  for (const SettingLine& line : Configuration.SettingLines) {
    std::string_view value = line.value;
    // A configuration file with DOS line ends leaves a carriage return on the value; it would
    // spoil the digit tests and the printed line.
    if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
    const SettingRow* row = FindSetting(line.name);
    // A name without a row in the setting table yields no fault here.
    std::string fault = row == nullptr ? "" : ValueFault(*row, value);
    if (fault.empty()) continue;
    Report(std::string(line.name) + "=" + std::string(value) + " on line " + std::to_string(line.number) + " of " +
           ConfigName() + ": " + fault);
  }
}

// The board id names every packet and reply, and QWK readers take at most 8
// of its characters.
void CheckBoardId() {
  std::string id;
  for (const SettingLine& line : Configuration.SettingLines) {
    // No break: when the setting stands more than once, the last line is the one examined.
    if (line.name == "BBSid") id = TrimEnd(line.value, " \t\r");
  }
  if (id.empty()) return;
  std::string shown = "BBSid=" + id + " in " + ConfigName();
  if (id.size() > 8) {
    // Does not return, so an id that is too long can bring a second finding for a bad character.
    // The name shown keeps nine characters: "LONGBOARDID" appears as LONGBOARD.QWK.
    Report(shown + " is longer than 8 characters: the packet would be named " + id.substr(0, 9) +
           ".QWK and QWK readers cut board ids at 8; shorten it");
  }
  for (char c : id) {
    if (!AsciiLetterOrDigit(c) && c != '_' && c != '-') {
      Report(shown + " holds \"" + std::string(1, c) + "\", which breaks the packet's name " + id +
             ".QWK: use letters and digits only");
      // One bad character is enough to report; the others would repeat the same advice.
      return;
    }
  }
}

void NeedSetting(std::string_view name, std::string_view value, std::string_view why) {
  if (value.empty()) Report(std::string(name) + " is not set in " + ConfigName() + ": " + std::string(why));
}

// Gives at most one finding for a directory, the most basic first: missing, then not a directory,
// then not writable. An empty path passes, as NeedSetting speaks for settings that must be
// present. Pass false for written when the door merely looks things up below the directory.
void CheckDirectory(std::string_view what, std::string_view dos_path, bool written = true) {
  if (dos_path.empty()) return;
  std::string path = Shown(dos_path);
  PathKind kind = ProbePath(path);
  if (kind == PathKind::kMissing) {
    Report("Directory missing: " + path + " (" + std::string(what) + ")");
  } else if (kind != PathKind::kDirectory) {
    Report("Not a directory: " + path + " (" + std::string(what) + ")");
  } else if (written && !DirectoryWritable(path)) {
    Report("Directory not writable: " + path + " (" + std::string(what) + ")");
  }
}

// An empty setting counts as "not wanted" and passes, which makes these files optional; one that
// is named must be an ordinary file.
void CheckFile(std::string_view what, std::string_view dos_path) {
  if (dos_path.empty()) return;
  std::string path = Shown(dos_path);
  if (ProbePath(path) != PathKind::kFile) Report("File missing: " + path + " (" + std::string(what) + ")");
}

// The directory part of a DOS path ("." when there is none).
std::string DirectoryOf(std::string_view dos_path) {
  size_t cut = dos_path.find_last_of("\\/");
  if (cut == std::string_view::npos) return ".";
  // A file directly under the root, such as "\DOOR.LOG", has its separator at 0. Cutting there
  // would give an empty path, which CheckDirectory skips without a word.
  if (cut == 0) return "/";
  return std::string(dos_path.substr(0, cut));
}

// A local download left in the holding directory that the caller has not fetched.
void CheckWaitingPacket() {
  const DoorSession& s = Session;
  if (s.LocalQWKDir.empty() || s.BBSid.empty()) return;
  std::string id(s.BBSid.view());
  DosFind find;
  // The pattern takes any extension, so it also finds files that are no packets; IsPacketName
  // makes the real choice. Each packet found is reported, and nothing is moved or deleted.
  for (bool more = find.First(SearchPath(s.LocalQWKDir.view(), id + ".*")); more; more = find.Next()) {
    if (IsPacketName(find.Name(), id)) {
      Report("Packet still waiting in LocalQWKDir: " + Shown(DosPath(s.LocalQWKDir.view(), find.Name())) +
             " (a local caller has not fetched it; move it away before the next local download)");
    }
  }
}

void CheckSettings() {
  const DoorSession& s = Session;
  NeedSetting("BBSid", s.BBSid.view(), "it names the packets (BBSID.QWK) and the replies (BBSID.REP)");
  constexpr std::string_view kWorkRoot = "the work directory would be made at the file-system root";
  NeedSetting("ScanDir", s.ScanDir.view(), kWorkRoot);
  NeedSetting("MsgDir", s.MsgDir.view(), kWorkRoot);
  NeedSetting("CompDir", s.CompDir.view(), kWorkRoot);
  NeedSetting("LocalQWKDir", s.LocalQWKDir.view(), "a local caller's packet would be left at the file-system root");
  NeedSetting("LogFile", s.LogFile.view(), "the log could not be written");
  // Zero and negative limits both fail this test. The two limits are reported apart because each
  // alone would leave the packet empty.
  if (!(s.MaxMsgsPer > 0)) Report("MaxMsgsPer is 0 or not set in " + ConfigName() + ": no message would be packed");
  if (!(s.MaxMsgsTotal > 0)) {
    Report("MaxMsgsTotal is 0 or not set in " + ConfigName() + ": no message would be packed");
  }
  CheckDirectory("ScanDir", s.ScanDir.view());
  CheckDirectory("MsgDir", s.MsgDir.view());
  CheckDirectory("CompDir", s.CompDir.view());
  CheckDirectory("LocalQWKDir", s.LocalQWKDir.view());
  // The log may not exist before the first run, so its directory is tested in any case and the
  // file itself, below, just when it is there.
  if (!s.LogFile.empty()) CheckDirectory("the directory of LogFile", DirectoryOf(s.LogFile.view()));
  if (!s.LogFile.empty() && ProbePath(Shown(s.LogFile.view())) == PathKind::kFile) {
    std::string log = Shown(s.LogFile.view());
    std::string why = FileAccessProblem(log, true);
    if (!why.empty()) {
      Report("Log file cannot be written: " + log + " (" + why +
             "): every run would end with \"Couldn't log!\"; let the board's user write it");
    }
  }
  CheckWaitingPacket();
  CheckFile("HelpFile", s.HelpFile.view());
  CheckFile("QWKwelcome", s.QWKwelcome.view());
  CheckFile("QWKnews", s.QWKnews.view());
  CheckFile("QWKbye", s.QWKbye.view());
  CheckFile("QWKfiles", s.QWKfiles.view());
}

// A remote caller's line, as the FOSSIL setting names it for the /P port.
void CheckPort() {
  int port = Session.Port;
  // No port means a local caller, who needs no line.
  if (port <= 0) return;
  std::string com = "COM" + std::to_string(port);
  std::string line = FossilLineSetting(port - 1);
  std::string switch_text = "/P" + std::to_string(port);
  if (line.empty()) {
    Report("No line for " + switch_text + ": " + (DosGetEnv("FOSSIL") ? "FOSSIL names no " + com : "FOSSIL is not set") +
           " (for example FOSSIL=\"" + com + "=/dev/ttyS0\", see docs/lines.md)");
    return;
  }
  const std::size_t colon = line.find(':');
  // These name streams that are already open, so there is no path to probe.
  if (line == "stdio" || line.rfind("fd:", 0) == 0) return;
  // The part before the colon must be a known protocol: for "telnet:5" that is "telnet". Paths are
  // kept out by the first test, since a device path may hold a colon too.
  if (line[0] != '/' && colon != std::string::npos && IsLineProtocol(line.substr(0, colon))) return;
  if (line[0] != '/') {
    Report(com + "=" + line + " in FOSSIL is no line: write a device path, fd:N, telnet:N or stdio (see docs/lines.md)");
    return;
  }
  // Only a missing path is refused here, not one that is no plain file, because a serial line is a
  // device.
  if (ProbePath(line) == PathKind::kMissing) {
    Report("Line missing: " + line + " (" + com + " in FOSSIL, for " + switch_text + ")");
    return;
  }
  std::string why = FileAccessProblem(line, true);
  if (!why.empty()) Report("Line cannot be opened: " + line + " (" + why + "; " + com + " in FOSSIL)");
}

// The work directories as the door makes them, with the node suffix.
std::string WorkDir(std::string_view configured, std::string_view name) {
  // For example "/waffle/tmp", "\TScan" and the node suffix "2" give "\waffle\tmp\TScan2". All
  // separators become backslashes, so callers that show the path must turn them back.
  std::string dir = std::string(configured) + std::string(name) + std::string(Session.NodeSuffix.view());
  for (char& c : dir) {
    if (c == '/') c = '\\';
  }
  return dir;
}

// The batch files get the work directories on their command lines, split at
// blanks and read by a shell: a path that a blank splits, that a shell reads
// as more than a name, or that a program takes for an option makes every
// download and upload fail.
std::string WhatBreaksACommandLine(std::string_view path) {
  // Tests run in a fixed order and the first hit is the one named; an empty result means the path
  // can be used. A hyphen matters just at the front, where a program would read an option;
  // elsewhere it is an ordinary character.
  if (!path.empty() && path.front() == '-') return "begins with \"-\"";
  if (path.find_first_of(" \t") != std::string_view::npos) return "holds a blank";
  if (path.find('`') != std::string_view::npos) return "holds a backquote";
  if (path.find('$') != std::string_view::npos) return "holds \"$\"";
  std::size_t other = path.find_first_of(";|&<>()\"'");
  if (other != std::string_view::npos) return "holds \"" + std::string(1, path[other]) + "\"";
  return {};
}

void CheckWorkPaths() {
  const DoorSession& s = Session;
  const struct {
    std::string_view setting, name, configured;
  } dirs[] = {{"ScanDir", "\\TScan", s.ScanDir.view()},
              {"MsgDir", "\\TMsgs", s.MsgDir.view()},
              {"CompDir", "\\TComp", s.CompDir.view()}};
  for (const auto& d : dirs) {
    // The full path is tested, not the setting alone, so that a node suffix with an awkward
    // character is caught as well. The backslashes WorkDir puts in are not among the refused
    // characters.
    std::string work = WorkDir(d.configured, d.name);
    std::string why = WhatBreaksACommandLine(work);
    if (why.empty()) continue;
    for (char& c : work) {
      if (c == '\\') c = '/';
    }
    Report("Work directory path unusable on the batch files' command lines: " + work + " (" + std::string(d.setting) +
           ") " + why + "; every download and upload would fail");
  }
}

void CheckCommandLengths() {
  const DoorSession& s = Session;
  // The limit on the length of a command belongs to this swap mode, so the others need no test.
  if (s.SwapMode != kSwapModeSwapper) return;
  std::string comp = WorkDir(s.CompDir.view(), "\\TComp");
  std::string msgs = WorkDir(s.MsgDir.view(), "\\TMsgs");
  std::string id(s.BBSid.view());
  std::vector<std::string> tails;
  // Builds one packing command for each kind of download, as the archive's extension changes the
  // length, and then the unpacking command for replies.
  for (const DownloadKind& kind : DownloadKinds()) {
    tails.push_back("/c tspack.bat " + DosPath(comp, id + kind.ArchiveExtension) + " " + DosPath(msgs, "*.*"));
  }
  tails.push_back("/c tsunpack.bat " + DosPath(comp, id + ".REP") + " " + msgs);
  for (const std::string& tail : tails) {
    if (!CommandTailFits(tail)) {
      // Drops the leading "/c " from what is shown. The length reported below is still that of the
      // whole tail, since those three characters count towards the limit.
      std::string shown = tail.substr(3);
      for (char& c : shown) {
        if (c == '\\') c = '/';
      }
      Report("Work directory paths too long for /S1: the command \"" + shown + "\" has " +
             std::to_string(tail.size()) + " characters and /S1 cuts it at 127 (shorten CompDir and MsgDir)");
      // Stops at the first command that does not fit: shortening the same two directories is the
      // cure for the rest.
      return;
    }
  }
}

std::string ReadWholeFile(const std::string& path) {
  std::string text;
  DosFile file(DosOpen(path, "rb"));
  // A file that cannot be opened reads as empty, so MentionsWord finds nothing in it and no
  // program is asked for.
  if (file == nullptr) return text;
  char buffer[4096];
  for (size_t n; (n = DosRead(file.get(), buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  return text;
}

// A batch file and the program it is expected to call, when it does.
struct BatchFile {
  const char* name;
  const char* program;
};
constexpr BatchFile kBatchFiles[] = {
    {"tspack.bat", "zip"}, {"tsunpack.bat", "unzip"}, {"tssend.bat", "sz"}, {"tsrcv.bat", "rz"}};

// Whether the program's name stands in the text as a word of its own.
bool MentionsWord(std::string_view text, std::string_view word) {
  auto part_of_word = [](char c) {
    return AsciiLetterOrDigit(c) || c == '_' || c == '-';
  };
  // Goes on past hits inside longer words. In "unzip -o x" the word "zip" is found at 2, but the
  // "n" before it belongs to a word, so it does not count; "zip.exe" does, since a point ends a
  // word. Letter case must match.
  for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    bool starts = at == 0 || !part_of_word(text[at - 1]);
    size_t end = at + word.size();
    bool ends = end == text.size() || !part_of_word(text[end]);
    if (starts && ends) return true;
  }
  return false;
}

std::string SearchedPlaces() {
  // The door's own directory may be unknown, and then the message leaves out the two places that
  // are derived from it.
  std::string own = SpawnOwnDirectory();
  return "looked in the current directory, on PATH" +
         (own.empty() ? std::string() : ", in " + own + " and in " + own + "/../share/tessary/batch");
}

void CheckPrograms() {
  // A COMSPEC that is set decides alone, even when it is wrong. Otherwise tscmd is expected beside
  // the door, and PATH is searched just when the door's own directory is unknown.
  if (std::optional<std::string> comspec = DosGetEnv("COMSPEC")) {
    if (!FileExecutable(*comspec)) Report("Command interpreter not found or not executable: COMSPEC=" + *comspec);
  } else {
    std::string own = SpawnOwnDirectory();
    std::string tscmd = own.empty() ? FindOnPath("tscmd") : own + "/tscmd";
    if (tscmd.empty() || !FileExecutable(tscmd)) {
      Report("Command interpreter tscmd not found beside the door: " + (tscmd.empty() ? std::string("tscmd") : tscmd));
    }
  }
  for (const BatchFile& batch : kBatchFiles) {
    std::string file = FindProgramFile(batch.name);
    if (file.empty()) {
      Report(std::string("Batch file not found: ") + batch.name + " (" + SearchedPlaces() + ")");
      continue;
    }
    // The program is asked for only when the batch file names it, so a board whose tspack.bat
    // calls another archiver is not told that zip is missing.
    if (MentionsWord(ReadWholeFile(file), batch.program) && FindOnPath(batch.program).empty()) {
      Report(std::string("Program not found on PATH: ") + batch.program + " (" + file + " runs it)");
    }
  }
  std::string news = FindProgramFile("RNews.Exe");
  if (news.empty()) {
    Report("News program not found: RNews.Exe (an rnews on PATH stands in for it; " + SearchedPlaces() + ")");
  } else if (!Session.HandOffUnix && FileIsCompiled(news)) {
    // INN's rnews drops an article without a Message-ID and still exits 0.
    Report("News program " + news + " is a compiled rnews (INN's), which drops replies in Waffle's form: set "
           "HandOff=Unix in " + ConfigName() + " and put share/tessary/batch/unix first on PATH (see docs/replies.md)");
  }
  if (FindProgramFile("RMail.Exe").empty()) {
    Report("Mail program not found: RMail.Exe (an rmail on PATH stands in for it; " + SearchedPlaces() + ")");
  }
}

// The directory of the static file, where Waffle keeps its forums files;
// nothing when the path has no directory part.
std::optional<std::string> StaticDirectory() {
  // A backslash is looked for first and a slash only when there is none. "C:\waffle\system\static"
  // gives "C:\waffle\system"; "/static" gives an empty string, which is not the same as nothing:
  // CheckForumsFiles then looks in the root.
  std::string_view path = Session.StaticFile.view();
  size_t cut = path.rfind('\\');
  if (cut == std::string_view::npos) cut = path.rfind('/');
  if (cut == std::string_view::npos) return std::nullopt;
  return std::string(path.substr(0, cut));
}

// What a forums file line holds that the door would read otherwise than the
// sysop meant; empty when the line is fine.
std::string LineFault(std::string_view line) {
  if (line.find('\t') != std::string_view::npos) {
    return "a tab: only blanks separate the words, so the rest of the line is lost";
  }
  std::vector<std::string_view> words;
  // Runs of blanks are skipped, so no empty word is stored and the first character of each word
  // can be read below without a test.
  for (size_t pos = 0; pos < line.size();) {
    size_t start = line.find_first_not_of(' ', pos);
    if (start == std::string_view::npos) break;
    size_t end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    words.push_back(line.substr(start, end - start));
    pos = end;
  }
  if (words.empty() || words[0][0] == '#') return "";
  // These two lines set values for the areas that follow, hence the demand for a directory at the
  // end.
  bool base_line = EqualFolded(words[0], "FORUM") || EqualFolded(words[0], "DEFAULT");
  bool has_dir = false;
  for (std::string_view word : words) {
    // A word that begins with "#" starts a remark, so options behind it do not count.
    if (word[0] == '#') break;
    for (std::string_view option : {std::string_view("/dir="), std::string_view("/qn=")}) {
      if (!StartsFolded(word, option)) continue;
      std::string_view value = word.substr(option.size());
      if (value.empty() || value == "\"\"") return "an empty " + std::string(option);
      // A value of one quote would pass as both its opening and its closing quote, hence the size
      // test. Blanks split words before this, so /dir="C:\My News" arrives as /dir="C:\My and is
      // reported as unclosed.
      if (value.front() == '"' && (value.size() == 1 || value.back() != '"')) {
        return std::string(option) + " with an unclosed quote (values hold no blanks)";
      }
      if (option == "/dir=") has_dir = true;
    }
  }
  if (base_line && !has_dir) return std::string(words[0]) + " without /dir=: it sets the directory of the areas below it";
  return "";
}

void CheckForumsFileLines(const std::string& dos_path, const std::string& shown) {
  DosFile file(DosOpen(dos_path, "rt"));
  if (file == nullptr) return;
  // Leaves room for 126 characters and the closing null, which is the length the message below
  // speaks of.
  char buffer[127];
  std::string line;
  int number = 1;
  while (DosGets(file.get(), buffer, sizeof buffer)) {
    std::string_view piece(buffer);
    line += piece;
    // A piece without a line feed is a part of a line unless the file ends there. It stays in
    // "line", and the number stands still, until the rest arrives, so later findings keep the
    // sysop's own line numbers. A last line without a line feed is still examined.
    if (piece.empty() || (piece.back() != '\n' && !DosEof(file.get()))) {
      if (line.size() >= 126 && piece.size() >= 126) {
        Report("Forums file line " + std::to_string(number) + " of " + shown +
               " does not parse: longer than 126 characters, the rest is read as a line of its own");
      }
      continue;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::string fault = LineFault(line);
    if (!fault.empty()) {
      Report("Forums file line " + std::to_string(number) + " of " + shown + " does not parse: " + fault);
    }
    line.clear();
    ++number;
  }
}

// An area read from the news server needs a NewsServer line the door can use.
// The server is not asked: the check makes no connection.
void CheckNewsServer(const std::string& where) {
  // The parsed address is not used; parsing serves to learn whether the setting is valid, and
  // "why" brings back the reason.
  NewsServerAddress address;
  std::string why;
  if (Session.NewsServer.empty()) {
    Report("NewsServer is not set, and " + where + " is read from the news server");
  } else if (!ParseNewsServer(Session.NewsServer.view(), address, why)) {
    Report(why + " (" + where + " is read from the news server)");
  }
}

// The areas as the door's reader finds them: the directory of each area that
// goes into packets must exist.
void CheckForumsFileAreas(const std::string& dos_path, const std::string& shown) {
  bool news_checked = false;
  DosFile file(DosOpen(dos_path, "rt"));
  if (file == nullptr) return;
  ForumEntry entry;
  while (ReadForumEntry(file.get(), entry)) {
    // An area without a QWK name goes into no packet, so its directory does not matter.
    if (entry.QwkName.empty()) continue;
    if (DirectoryIsOnNewsServer(entry.Directory.view())) {
      // Said once a forums file: every area after a FORUM /dir=nntp: line has it.
      if (!news_checked) CheckNewsServer("area " + std::string(entry.AreaName.view()) + " in " + shown);
      news_checked = true;
      // Skips the directory test and the list of areas, as there are no local article files for
      // CheckJoinedArticles to open.
      continue;
    }
    std::string dir = Shown(entry.Directory.view());
    // Kept as the DOS path, which the later file search takes, while the probe uses the host form.
    // An area with a missing directory is listed too.
    BoardCheck.Areas.emplace_back(std::string(entry.AreaName.view()), std::string(entry.Directory.view()));
    if (ProbePath(dir) != PathKind::kDirectory) {
      Report("Directory missing: " + dir + " (area " + std::string(entry.AreaName.view()) + " in " + shown + ")");
    }
  }
}

void CheckForumsFiles() {
  std::optional<std::string> static_dir = StaticDirectory();
  if (!static_dir) {
    Report("WAFFLE must name the static file with its directory (for example /waffle/system/static): " +
           std::string(Session.StaticFile.view()));
    return;
  }
  // Reset once before the loop and not between the files, so the reader starts without anything an
  // earlier reading left in it.
  ForumReader = ForumReaderState{};
  std::string_view names = Session.ForumsFile.view();
  while (true) {
    size_t end = names.find_first_of(" \r\n");
    std::string_view name = names.substr(0, end);
    // The list ends at the first empty name. "usenet local" and a line end give two names, then an
    // empty one that stops the loop; a second blank in a row stops it too.
    if (name.empty()) break;
    std::string dos_path = *static_dir + "\\" + std::string(name);
    std::string shown = Shown(dos_path);
    if (ProbePath(shown) != PathKind::kFile) {
      Report("Forums file missing: " + shown + " (forums: line of " + Shown(Session.StaticFile.view()) + ")");
    } else {
      CheckForumsFileLines(dos_path, shown);
      CheckForumsFileAreas(dos_path, shown);
    }
    if (end == std::string_view::npos) break;
    names.remove_prefix(end + 1);
  }
}

bool CheckStaticFile() {
  // Fills the Session fields that CheckForumsFiles and CheckCaller read, so it must run before
  // them. False means there is nothing to read them from; a file that opens but lacks lines still
  // gives true, with a finding for each.
  int result = LoadStaticFile();
  if (result == kStaticNotSet) {
    Report("WAFFLE is not set: it must name Waffle's static file (for example /waffle/system/static)");
    return false;
  }
  std::string shown = Shown(Session.StaticFile.view());
  if (result == kStaticNotOpened) {
    Report("Static file not found: " + shown + " (WAFFLE)");
    return false;
  }
  const DoorSession& s = Session;
  if (s.UserDir.empty()) Report("No user: line in the static file " + shown + ": the callers' directories are unknown");
  if (s.ForumsFile.empty()) Report("No forums: line in the static file " + shown + ": only email would be packed");
  if (s.FromTemplate.empty()) {
    Report("No netnews: line in the static file " + shown + ": replies would have no From address");
  }
  // The door writes only into the callers' own directories, not beside them.
  CheckDirectory("user: line of the static file", s.UserDir.view(), false);
  return true;
}

// Every message file of each joined area must be readable: one that is not
// ends every download of that area.
void CheckJoinedArticles(const std::string& join_path) {
  std::vector<std::string> joined;
  {
    // The inner block closes the join file before the areas are searched.
    DosFile join(DosOpen(join_path, "rt"));
    if (join == nullptr) return;
    char buffer[128];
    for (bool start = true; DosGets(join.get(), buffer, sizeof buffer);) {
      std::string_view piece(buffer);
      // Only a piece that begins a line holds an area name; the rest of a line longer than the
      // buffer is passed over. "Comp.Misc 120" is stored as the folded "comp.misc", and the area
      // names are folded the same way for the comparison.
      if (start) joined.push_back(FoldAscii(piece.substr(0, piece.find_first_of(" \r\n"))));
      start = !piece.empty() && piece.back() == '\n';
    }
  }
  // CheckForumsFiles must have filled this list already; with an empty one nothing would be
  // tested.
  for (const auto& [name, directory] : BoardCheck.Areas) {
    if (std::find(joined.begin(), joined.end(), FoldAscii(name)) == joined.end()) continue;
    std::string first, why;
    int unreadable = 0;
    DosFind find;
    for (bool more = find.First(SearchPath(directory, "*.*")); more; more = find.Next()) {
      std::string file = find.Name();
      // Articles are files named by digits alone, so "120" is tested and "120.bak" is not.
      if (file.empty() || file.find_first_not_of("0123456789") != std::string::npos) continue;
      std::string path = Shown(DosPath(directory, file));
      std::string problem = FileAccessProblem(path, false);
      if (problem.empty()) continue;
      // Tests the count before raising it, so path and reason come from the first bad file. Three
      // unreadable files give one finding that ends "and 2 more".
      if (unreadable++ == 0) {
        first = path;
        why = problem;
      }
    }
    if (unreadable == 0) continue;
    Report("Article cannot be read: " + first + " (" + why + ")" +
           (unreadable > 1 ? " and " + std::to_string(unreadable - 1) + " more" : std::string()) +
           ": every download of area " + name + " would end there; let the board's user read them");
  }
}

void CheckCaller() {
  const DoorSession& s = Session;
  // The check can be run without naming a caller; the caller's own files are then left out.
  if (s.UserId.empty()) return;
  // The id becomes a part of the path below, so it has to be judged before any path is built from
  // it.
  if (!IsSafeUserId(s.UserId.view())) {
    Report("User id " + std::string(s.UserId.view()) + " cannot name a directory (no /, \\, :, control characters, leading dot)");
    return;
  }
  if (s.UserDir.empty()) return;
  std::string user_dir = std::string(s.UserDir.view()) + "\\" + std::string(s.UserId.view());
  std::string shown = Shown(user_dir);
  if (ProbePath(shown) != PathKind::kDirectory) {
    Report("User directory missing: " + shown + " (every caller needs one; the door writes JOIN.NEW there)");
    return;
  }
  if (!DirectoryWritable(shown)) Report("Directory not writable: " + shown + " (the caller's user directory)");
  std::string join = Shown(user_dir + "\\JOIN");
  if (ProbePath(join) != PathKind::kFile) {
    Report("Join file missing: " + join + " (without one only email is packed)");
    return;
  }
  // Asks for reading and writing. A join file that fails has its finding already, so the articles
  // are not tested.
  std::string why = FileAccessProblem(join, true);
  if (!why.empty()) {
    Report("Join file cannot be opened to read and write: " + join + " (" + why +
           "): the caller's first download would end there; give the board's user read and write on it");
    return;
  }
  CheckJoinedArticles(user_dir + "\\JOIN");
}

void CheckBoard(int argc, const char* const* argv) {
  // Must come first, as the port, node and file names the later steps use depend on the switches.
  const bool node_whole = ReadSwitches(argc, argv).node_whole;
  // A drop file named as the board names it for a call stands for the
  // caller's switches, as in a run.
  bool drop_file_read = false;
  if (DropFile.Kind != DropFileKind::kNone) {
    int error_number = 0;
    std::string problem = ReadDropFile(error_number);
    drop_file_read = problem.empty();
    if (!drop_file_read) Report(problem);
  }
  CheckPort();
  // A node suffix that was cut has lost its end, so judging the characters that are left would
  // mislead.
  if (!node_whole) {
    Report("Node " + std::string(Session.NodeSuffix.view()) + "... is longer than the door keeps (at most " +
           std::to_string(Session.NodeSuffix.kCapacity - 1) + " characters): the run is refused");
  } else if (!IsSafeNodeSuffix(Session.NodeSuffix.view())) {
    Report("Node " + std::string(Session.NodeSuffix.view()) + " cannot end a directory name (no /, \\, :, dots)");
  }
  // Without the configuration, the settings would all look unset; the single finding stands for
  // them, and the static file and the programs are still examined.
  if (!LoadConfigurationFile()) {
    Report("Configuration file not found: " + ConfigName() + (DosGetEnv("TESSARY") ? " (TESSARY)" : " (TESSARY is not set)"));
  } else {
    CheckUnknownSettings();
    CheckSettingValues();
    CheckBoardId();
    CheckSettings();
    CheckWorkPaths();
    CheckCommandLengths();
  }
  // Comes after the configuration is loaded and before CheckCaller, which needs the user id. A
  // drop file that could not be read has been reported above.
  if (drop_file_read) {
    std::string problem = PickDropFileUser();
    if (!problem.empty()) Report(problem);
  }
  if (CheckStaticFile()) {
    CheckForumsFiles();
    CheckCaller();
  }
  // Runs last and whatever failed before it, since programs are looked for without the static
  // file; the test of the news program does read the hand-off setting.
  CheckPrograms();
}

}  // namespace

int RunBoardCheck(int argc, const char* const* argv) {
  BoardCheck = BoardCheckState{};
  // A check that ends the program would skip the report, so the exit is caught here and comes back
  // as a code; with no exit the value is empty and the findings are printed.
  std::optional<int> code = RunCatchingExit([&] { CheckBoard(argc, argv); });
  if (code) return *code;  // the help screen
  const std::vector<std::string>& findings = BoardCheck.Findings;
  for (const std::string& line : findings) ConsoleWrite(line + "\n");
  if (findings.empty()) {
    ConsoleWrite("No problems found.\n");
    return 0;
  }
  ConsoleWrite(std::to_string(findings.size()) + (findings.size() == 1 ? " problem" : " problems") + " found.\n");
  // The exit code is 1 for one problem or many and 0 for none, so a script can test it without
  // reading the text.
  return 1;
}
