#include "session/configuration.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/activity_log.h"
#include "base/ascii_case.h"
#include "base/door_session.h"
#include "base/text_trim.h"
#include "base/work_dir.h"
#include "platform/console.h"
#include "platform/dos_dir.h"
#include "platform/dos_env.h"
#include "platform/dos_file.h"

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

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// For a word-like value, where a stray blank must not change the meaning.
std::string_view TrimmedValue(std::string_view value) { return TrimEnd(TrimStart(value), " \t\r"); }

// Only the plain decimal form is a number here (blanks, sign, digits, point,
// exponent): strtod would also take hexadecimal, "inf" and "nan", and a limit
// of "nan" would silently stop every message from being taken.
float ReadFloat(std::string_view value) {
  size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  size_t start = i;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
  size_t digits = 0;
  for (; i < value.size() && IsDigit(value[i]); ++i) ++digits;
  if (i < value.size() && value[i] == '.') {
    for (++i; i < value.size() && IsDigit(value[i]); ++i) ++digits;
  }
  if (digits == 0) return 0;
  if (i < value.size() && (value[i] == 'e' || value[i] == 'E')) {
    size_t e = i + 1;
    if (e < value.size() && (value[e] == '+' || value[e] == '-')) ++e;
    if (e < value.size() && IsDigit(value[e])) {
      for (i = e; i < value.size() && IsDigit(value[i]); ++i) {
      }
    }
  }
  std::string number(value.substr(start, i - start));
  int saved_errno = errno;  // an overflowing value is no failure worth reporting
  double read = std::strtod(number.c_str(), nullptr);
  errno = saved_errno;
  if (read > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (read < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(read);
}


// Blank lines and lines beginning with "#" or ";" are the sysop's own notes;
// any other line that sets nothing is worth telling the sysop about.
bool IsNote(std::string_view line) {
  size_t first = line.find_first_not_of(" \t\r\n");
  return first == std::string_view::npos || line[first] == '#' || line[first] == ';';
}

// The line as a log line can show it: control bytes as "?", at most 60 characters.
std::string ShownLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  constexpr size_t kShown = 60;
  std::string shown;
  for (char c : line.substr(0, kShown)) {
    unsigned char u = static_cast<unsigned char>(c);
    shown += u < 0x20 || u == 0x7F ? '?' : c;
  }
  if (line.size() > kShown) shown += "...";
  return shown;
}

// A count of seconds or kilobytes: digits only, held at 2097152 (2 GB in
// kilobytes); anything else keeps the default.
int32_t ReadCount(std::string_view value, int32_t fallback) {
  constexpr int32_t kMost = 2 * 1024 * 1024;
  if (value.empty() || value.size() > 7) return fallback;
  int32_t count = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return fallback;
    count = count * 10 + (c - '0');
  }
  return count > kMost ? kMost : count;
}

// True when the key named a setting.
bool TakeConfigurationLine(std::string_view key, std::string_view value) {
  DoorSession& s = Session;
  if (EqualFolded(key, "BBSname=")) {
    s.BBSname = value;
  } else if (EqualFolded(key, "BBSlocation=")) {
    s.BBSlocation = value;
  } else if (EqualFolded(key, "BBSsysop=")) {
    s.BBSsysop = value;
    s.BBSsysop.Append(", Sysop");
  } else if (EqualFolded(key, "BBSphone=")) {
    s.BBSphone = value;
  } else if (EqualFolded(key, "BBSid=")) {
    s.BBSid = value.substr(0, 9);
  } else if (EqualFolded(key, "ScanDir=")) {
    s.ScanDir = value;
  } else if (EqualFolded(key, "MsgDir=")) {
    s.MsgDir = value;
  } else if (EqualFolded(key, "CompDir=")) {
    s.CompDir = value;
  } else if (EqualFolded(key, "LocalQWKDir=")) {
    s.LocalQWKDir = value;
  } else if (EqualFolded(key, "LogFile=")) {
    s.LogFile = value;
  } else if (EqualFolded(key, "HelpFile=")) {
    s.HelpFile = value;
  } else if (EqualFolded(key, "MaxMsgsPer=")) {
    s.MaxMsgsPer = ReadFloat(value);
  } else if (EqualFolded(key, "MaxMsgsTotal=")) {
    s.MaxMsgsTotal = ReadFloat(value);
  } else if (EqualFolded(key, "QWKwelcome=")) {
    s.QWKwelcome = value;
  } else if (EqualFolded(key, "QWKnews=")) {
    s.QWKnews = value;
  } else if (EqualFolded(key, "QWKbye=")) {
    s.QWKbye = value;
  } else if (EqualFolded(key, "QWKfiles=")) {
    s.QWKfiles = value;
  } else if (EqualFolded(key, "PacketCharset=")) {
    s.PacketCharset = EqualFolded(TrimmedValue(value), "CP437") ? kPacketCharsetCp437 : 0;
  } else if (EqualFolded(key, "LongHeaders=")) {
    s.LongHeaders = EqualFolded(TrimmedValue(value), "Yes") ? 1 : 0;
  } else if (EqualFolded(key, "PersonalIndex=")) {
    s.PersonalIndex = EqualFolded(TrimmedValue(value), "Yes") ? 1 : 0;
  } else if (EqualFolded(key, "HandOff=")) {
    s.HandOffUnix = EqualFolded(TrimmedValue(value), "Unix") ? 1 : 0;
  } else if (EqualFolded(key, "BoardDomain=")) {
    s.BoardDomain = TrimmedValue(value);
  } else if (EqualFolded(key, "ProgramGrace=")) {
    s.ProgramGrace = ReadCount(value, s.ProgramGrace);
  } else if (EqualFolded(key, "ReplyLimit=")) {
    s.ReplyLimit = ReadCount(value, s.ReplyLimit);
  } else if (EqualFolded(key, "RefusedFiles=")) {
    s.RefusedFiles = ReadCount(value, s.RefusedFiles);
  } else if (EqualFolded(key, "RefusedLimit=")) {
    s.RefusedLimit = ReadCount(value, s.RefusedLimit);
  } else {
    return false;
  }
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

void MakeWorkDir(PathText& dir, const char* name) {
  dir.Append(name);
  dir.Append(Session.NodeSuffix.view());
  for (char* c = dir.data(); *c; ++c) {
    if (*c == '/') *c = '\\';
  }
  PrepareWorkDir(dir.view());
}

void CreateScanListFile() {
  std::string path = std::string(Session.ScanDir.view()) + "\\TESSARY.SCN";
  DosRemove(path);
  Session.ScanListStream = DosOpen(path, "wb+");
  if (Session.ScanListStream == nullptr) Fatal(FormatScratch("Error opening %s", path.c_str()));
  if (Session.Debug) WriteLog(path);
}

}  // namespace

bool LoadConfigurationFile() {
  auto from_env = DosGetEnv("TESSARY");
  Session.ConfigFile = from_env ? std::string_view(*from_env) : std::string_view("TESSARY.CFG");
  Configuration.IgnoredLines.clear();
  DosFile file(DosOpen(Session.ConfigFile.view(), "rt"));
  if (file == nullptr) return false;
  char line[kLineBuffer];
  int number = 1;
  while (DosGets(file.get(), line, sizeof line)) {
    std::string_view key, value;
    bool taken = SplitLine(line, '=', key, value) && TakeConfigurationLine(key, value);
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
  // Bytes: the lines are given the join file's own line ends.
  s.NewJoinStream = DosOpen(s.NewJoinFile.view(), "wb");
  if (s.NewJoinStream == nullptr) Fatal(FormatScratch("Error opening %s", s.NewJoinFile.c_str()));
}

void ReadConfiguration() {
  ReadConfigurationFile();
  ReadStaticFile();
  BuildJoinPaths();
  MakeWorkDir(Session.ScanDir, "\\TScan");
  MakeWorkDir(Session.MsgDir, "\\TMsgs");
  MakeWorkDir(Session.CompDir, "\\TComp");
  CreateScanListFile();
}
