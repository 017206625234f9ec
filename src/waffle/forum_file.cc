#include "waffle/forum_file.h"

#include <string>
#include <string_view>

#include "base/ascii_case.h"
#include "platform/dos_file.h"

namespace {

// Lines are taken 126 characters at a time; the rest of a longer line is read
// as a line of its own.
constexpr int kLineBuffer = 127;

enum LineState { kStart, kForumLine, kDefaultLine, kAreaLine };

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The next token from pos: the spaces before it are passed over, and a token
// ends at any white space. Only spaces separate tokens, so after a tab the rest
// of the line yields nothing.
std::string_view NextToken(std::string_view line, std::size_t& pos) {
  while (pos < line.size() && line[pos] == ' ') ++pos;
  std::size_t start = pos;
  while (pos < line.size() && !IsWhite(line[pos])) ++pos;
  return line.substr(start, pos - start);
}

// The value after an option's first "=", without surrounding double quotes.
std::string_view OptionValue(std::string_view token) {
  std::string_view value = token.substr(token.find('=') + 1);
  if (!value.empty() && value.front() == '"') {
    value.remove_prefix(1);
    if (!value.empty() && value.back() == '"') value.remove_suffix(1);
  }
  return value;
}

std::string AreaDirectory(std::string_view area_name) {
  std::string dir(ForumReader.ForumBaseDir.view());
  dir += '/';
  dir += area_name;
  for (char& c : dir) {
    if (c == '.') c = '/';
  }
  return dir;
}

void FinishAreaLine(ForumEntry& entry) {
  if (entry.QwkName.empty()) {
    std::string_view name = entry.AreaName.view();
    std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name.remove_prefix(dot + 1);
    entry.QwkName = name.substr(0, 10);
  } else if (EqualFolded(entry.QwkName.view(), "*no*")) {
    entry.QwkName.Clear();
  }
}

}  // namespace

ForumReaderState ForumReader;

int ReadForumEntry(DosStream* file, ForumEntry& entry) {
  entry.AreaName.Clear();
  entry.Directory.Clear();
  entry.QwkName.Clear();
  char buffer[kLineBuffer];
  while (DosGets(file, buffer, sizeof buffer)) {
    std::string_view line(buffer);
    LineState state = kStart;
    std::size_t pos = 0;
    for (std::string_view token = NextToken(line, pos); !token.empty() && token[0] != '#';
         token = NextToken(line, pos)) {
      if (state == kStart) {
        if (EqualFolded(token, "FORUM")) {
          state = kForumLine;
        } else if (EqualFolded(token, "DEFAULT")) {
          state = kDefaultLine;
        } else {
          state = kAreaLine;
          entry.AreaName = token;
          entry.Directory = AreaDirectory(token);
        }
      }
      if (StartsFolded(token, "/dir=")) {
        entry.Directory = OptionValue(token);
        if (state != kAreaLine) ForumReader.ForumBaseDir = OptionValue(token);
      } else if (StartsFolded(token, "/qn=")) {
        entry.QwkName = OptionValue(token).substr(0, 10);
      }
    }
    if (state == kAreaLine) {
      FinishAreaLine(entry);
      return 1;
    }
  }
  return 0;
}
