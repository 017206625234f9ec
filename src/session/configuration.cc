#include "session/drop_file.h"
#include "session/configuration.h"

#include <string>
#include <vector>

#include "base/activity_log.h"
#include "base/ascii_case.h"
#include "base/door_session.h"
#include "base/work_dir.h"
#include "platform/console.h"
#include "platform/dos_dir.h"
#include "platform/dos_env.h"
#include "platform/dos_file.h"
#include "session/setting_table.h"
#include "session/user_lock.h"

ConfigurationState Configuration;

namespace {

// Lines are read 127 characters at a time; a longer line goes on as the next line.
constexpr int kLineBuffer = 128;

// One line of a key/value file, split at the first separator; false when the
// line has none. The value ends before the newline.
bool SplitLine(const char* line, char separator, std::string_view& key, std::string_view& value) {
  std::string_view text(line);  // a zero byte ends the line
  size_t sep = text.find(separator);
  if (sep == std::string_view::npos) return false;
  key = text.substr(0, sep + 1);
  value = text.substr(sep + 1);
  if (!value.empty() && value.back() == '\n') value.remove_suffix(1);
  return true;
}

// Blank lines and lines beginning with "#" or ";" are the sysop's own notes;
// any other line that sets nothing is worth telling the sysop about.
bool IsNote(std::string_view line) {
  size_t first = line.find_first_not_of(" \t\r\n");
  return first == std::string_view::npos || line[first] == '#' || line[first] == ';';
}

// The line as a log line can show it: control bytes as "?", at most 60
// characters, a URL's password hidden.
// A URL's user and password ("scheme://user:password@host") as stars, so
// that a setting the door does not know (a misspelt NewsServer) cannot put a
// password in the log.
std::string WithoutUserInfo(std::string_view line) {
  std::string text(line);
  for (std::size_t at = text.find("://"); at != std::string::npos; at = text.find("://", at + 3)) {
    std::size_t start = at + 3;
    std::size_t end = text.find_first_of("/ \t", start);
    std::size_t mark = text.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (mark == std::string::npos || mark < start) continue;
    text.replace(start, mark - start, "***");
  }
  return text;
}

std::string ShownLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  constexpr size_t kShown = 60;
  std::string shown;
  const std::string masked = WithoutUserInfo(line);
  line = masked;
  for (char c : line.substr(0, kShown)) {
    unsigned char u = static_cast<unsigned char>(c);
    shown += u < 0x20 || u == 0x7F ? '?' : c;
  }
  if (line.size() > kShown) shown += "...";
  return shown;
}

// True when the key (its "=" included) named a setting.
bool TakeConfigurationLine(std::string_view key, std::string_view value, int number) {
  key.remove_suffix(1);
  const SettingRow* row = FindSetting(key);
  if (row == nullptr) return false;
  row->Take(Session, value);
  Configuration.SettingLines.push_back({number, row->Name, std::string(value)});
  return true;
}

void ReadConfigurationFile() {
  if (!LoadConfigurationFile()) {
    Fatal(FormatScratch("Couldn't read config file named: %s!", Session.ConfigFile.c_str()));
  }
}

void ReadStaticFile() {
  int result = LoadStaticFile();
  if (result == kStaticNotSet) Fatal("Waffle environment variable not set.");
  if (result == kStaticNotOpened) {
    ConsoleWriteError("Waffle environment variable must point to the static file.\n");
    ConsoleWriteError("       For example: /waffle/system/static\n");
    Fatal("Waffle environment variable must point to the static file.");
  }
}

void BuildJoinPaths() {
  DoorSession& s = Session;
  s.JoinFile = s.UserDir.view();
  s.JoinFile.Append("\\");
  s.JoinFile.Append(s.UserId.view());
  s.JoinFile.Append("\\JOIN");
  s.JoinSelectFile = s.JoinFile.view();
  s.JoinSelectFile.Append(".TS");
  s.NewJoinFile = s.JoinFile.view();
  s.NewJoinFile.Append(".NEW");
}

void NameWorkDir(PathText& dir, const char* name) {
  dir.Append(name);
  dir.Append(Session.NodeSuffix.view());
  for (char* c = dir.data(); *c; ++c) {
    if (*c == '/') *c = '\\';
  }
}

void CreateScanListFile() {
  std::string path = std::string(Session.ScanDir.view()) + "\\TESSARY.SCN";
  std::string planted;
  Session.ScanListStream = DosCreateOwn(path, "wb+", planted);
  if (!planted.empty()) WriteLog("! Removed " + planted + " planted as " + HostPath(path));
  if (Session.ScanListStream == nullptr) Fatal("Error opening " + HostPath(path));
  if (Session.Debug) WriteLog(path);
}

}  // namespace

bool LoadConfigurationFile() {
  auto from_env = DosGetEnv("TESSARY");
  Session.ConfigFile = from_env ? std::string_view(*from_env) : std::string_view("TESSARY.CFG");
  Configuration.IgnoredLines.clear();
  Configuration.SettingLines.clear();
  DosFile file(DosOpen(Session.ConfigFile.view(), "rt"));
  if (file == nullptr) return false;
  char line[kLineBuffer];
  int number = 1;
  while (DosGets(file.get(), line, sizeof line)) {
    std::string_view key, value;
    bool taken = SplitLine(line, '=', key, value) && TakeConfigurationLine(key, value, number);
    if (!taken && !IsNote(line)) Configuration.IgnoredLines.push_back({number, ShownLine(line)});
    // A long line is read in pieces; they all carry the line's number.
    if (std::string_view(line).find('\n') != std::string_view::npos) ++number;
  }
  return true;
}

const std::vector<IgnoredLine>& IgnoredConfigurationLines() { return Configuration.IgnoredLines; }

void LogUnknownSettings() {
  for (const IgnoredLine& ignored : Configuration.IgnoredLines) {
    WriteLog(FormatScratch("! Unknown setting %s (line %d of %s)", ignored.text.c_str(), ignored.number,
                           Session.ConfigFile.c_str()));
  }
}

int LoadStaticFile() {
  auto from_env = DosGetEnv("WAFFLE");
  if (!from_env) return kStaticNotSet;
  Session.StaticFile = *from_env;
  DosFile file(DosOpen(Session.StaticFile.view(), "rt"));
  if (file == nullptr) return kStaticNotOpened;
  char line[kLineBuffer];
  while (DosGets(file.get(), line, sizeof line)) {
    std::string_view key, value;
    if (!SplitLine(line, ':', key, value)) continue;
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (StartsFolded(key, "netnews")) Session.FromTemplate = value;
    if (StartsFolded(key, "forums")) Session.ForumsFile = value;
    if (StartsFolded(key, "user")) Session.UserDir = value;
  }
  return kStaticRead;
}

void OpenJoinFiles() {
  DoorSession& s = Session;
  // Only read: opened for writing it would be missed whenever it is read-only
  // or another program is reading it.
  s.JoinSelectStream = DosOpen(s.JoinSelectFile.view(), "r");
  // Bytes: the lines are given the join file's own line ends. Made afresh:
  // a link or FIFO planted under the name is removed, never written through.
  std::string planted;
  s.NewJoinStream = DosCreateOwn(s.NewJoinFile.view(), "wb", planted);
  if (!planted.empty()) WriteLog("! Removed " + planted + " planted as " + HostPath(s.NewJoinFile));
  if (s.NewJoinStream == nullptr) Fatal("Error opening " + HostPath(s.NewJoinFile));
}

void ReadConfiguration() {
  ReadConfigurationFile();
  ChooseDropFileUser();  // DropFileUser may pick the real name line
  ReadStaticFile();
  BuildJoinPaths();
  NameWorkDir(Session.ScanDir, "\\TScan");
  NameWorkDir(Session.MsgDir, "\\TMsgs");
  NameWorkDir(Session.CompDir, "\\TComp");
}

void PrepareWorkDirs() {
  TakeWorkDirLock();
  for (const PathText* dir : {&Session.ScanDir, &Session.MsgDir, &Session.CompDir}) PrepareWorkDir(dir->view());
  CreateScanListFile();
}
