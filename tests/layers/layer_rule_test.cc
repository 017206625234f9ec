// The folders of src/ use one another only as src/layers.txt allows: every
// #include "folder/name.h" that crosses folders is checked against that table,
// and the table itself must name every folder and hold no cycle.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Files straight under src/ (the entry) belong to this row of the table.
constexpr char kEntryRow[] = "main";

using LayerTable = std::map<std::string, std::set<std::string>>;

LayerTable ReadLayerTable(const std::string& path) {
  LayerTable table;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::set<std::string>& uses = table[line.substr(0, colon)];
    std::istringstream words(line.substr(colon + 1));
    for (std::string word; words >> word;) uses.insert(word);
  }
  return table;
}

// The quoted name of an include line when it names a folder ("waffle/scan_list.h"),
// else "" (a system header, a name beside the file, any other line).
std::string IncludedName(const std::string& line) {
  constexpr std::string_view kStart = "#include \"";
  if (line.rfind(kStart, 0) != 0) return "";
  std::size_t end = line.find('"', kStart.size());
  std::size_t slash = line.find('/', kStart.size());
  if (end == std::string::npos || slash == std::string::npos || slash > end) return "";
  return line.substr(kStart.size(), end - kStart.size());
}

// An include line of a source file under src/: the file as "src/qwk/x.cc:3",
// its folder (kEntryRow for the files straight under src/) and the line.
struct IncludeLine {
  std::string where;
  std::string folder;
  std::string text;
};

// Every #include line of every .h and .cc file under src, sorted by place.
std::vector<IncludeLine> IncludeLines(const fs::path& src) {
  std::vector<IncludeLine> lines;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
    const fs::path& file = entry.path();
    if (!entry.is_regular_file() || (file.extension() != ".h" && file.extension() != ".cc")) continue;
    fs::path relative = fs::relative(file, src);
    std::string folder = std::next(relative.begin()) == relative.end() ? kEntryRow : relative.begin()->string();
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      if (line.rfind("#include ", 0) != 0) continue;
      lines.push_back({"src/" + relative.string() + ":" + std::to_string(number), folder, line});
    }
  }
  std::sort(lines.begin(), lines.end(), [](const IncludeLine& a, const IncludeLine& b) { return a.where < b.where; });
  return lines;
}

// One line per include that crosses into a folder the table does not allow:
// "src/qwk/x.cc:3 includes waffle/y.h (qwk may use: base records)".
std::vector<std::string> IncludeViolations(const fs::path& src, const LayerTable& table) {
  std::vector<std::string> found;
  for (const IncludeLine& include : IncludeLines(src)) {
    std::string name = IncludedName(include.text);
    std::string used = name.substr(0, name.find('/'));
    if (used.empty() || used == include.folder) continue;
    auto row = table.find(include.folder);
    if (row != table.end() && row->second.count(used) != 0) continue;
    std::string allowed;
    if (row != table.end()) {
      for (const std::string& may : row->second) allowed += " " + may;
    }
    found.push_back(include.where + " includes " + name + " (" + include.folder +
                    " may use:" + (allowed.empty() ? " nothing" : allowed) + ")");
  }
  return found;
}

// One line per system header outside src/platform/ that is not a C++ standard
// header (those have no ".h" and no folder): the platform alone touches POSIX.
std::vector<std::string> SystemHeaderViolations(const fs::path& src) {
  constexpr std::string_view kStart = "#include <";
  std::vector<std::string> found;
  for (const IncludeLine& include : IncludeLines(src)) {
    if (include.folder == "platform" || include.text.rfind(kStart, 0) != 0) continue;
    std::string name = include.text.substr(kStart.size(), include.text.find('>') - kStart.size());
    if (name.find('.') == std::string::npos && name.find('/') == std::string::npos) continue;
    found.push_back(include.where + " includes <" + name + ">");
  }
  return found;
}

// The folders on a cycle of the table, as "a -> b -> a"; empty when none.
std::string FirstCycle(const LayerTable& table) {
  std::map<std::string, int> state;  // 1 on the current path, 2 done
  std::vector<std::string> path;
  std::string cycle;
  std::function<bool(const std::string&)> visit = [&](const std::string& folder) {
    state[folder] = 1;
    path.push_back(folder);
    auto row = table.find(folder);
    if (row != table.end()) {
      for (const std::string& used : row->second) {
        if (state[used] == 1) {
          for (auto at = std::find(path.begin(), path.end(), used); at != path.end(); ++at) cycle += *at + " -> ";
          cycle += used;
          return true;
        }
        if (state[used] == 0 && visit(used)) return true;
      }
    }
    path.pop_back();
    state[folder] = 2;
    return false;
  };
  for (const auto& [folder, uses] : table) {
    if (state[folder] == 0 && visit(folder)) return cycle;
  }
  return "";
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

const fs::path kSource = fs::path(TESSARY_SOURCE_DIR) / "src";

TEST(LayerRuleTest, EveryCrossFolderIncludeOfSrcIsAnArrowOfTheTable) {
  LayerTable table = ReadLayerTable(kSource / "layers.txt");
  ASSERT_FALSE(table.empty()) << "src/layers.txt is missing or empty";
  std::vector<std::string> found = IncludeViolations(kSource, table);
  EXPECT_TRUE(found.empty()) << Joined(found);
}

TEST(LayerRuleTest, OutsideThePlatformOnlyStandardHeadersAreIncluded) {
  std::vector<std::string> found = SystemHeaderViolations(kSource);
  EXPECT_TRUE(found.empty()) << Joined(found);
}

TEST(LayerRuleTest, TheTableNamesEveryFolderOfSrcAndHasNoCycle) {
  LayerTable table = ReadLayerTable(kSource / "layers.txt");
  for (const fs::directory_entry& entry : fs::directory_iterator(kSource)) {
    if (!entry.is_directory()) continue;
    EXPECT_EQ(table.count(entry.path().filename().string()), 1u) << entry.path();
  }
  for (const auto& [folder, uses] : table) {
    for (const std::string& used : uses) EXPECT_EQ(table.count(used), 1u) << folder << " uses " << used;
  }
  EXPECT_EQ(FirstCycle(table), "");
}

// The checks see what they are there to see: an include reaching up, a POSIX
// header outside the platform, and an arrow that closes a loop.
TEST(LayerRuleTest, AnIncludeUpwardsAPosixHeaderAndATableWithALoopAreFound) {
  ScopedTempDir dir;
  WriteFile(dir / "src/qwk/index_file.cc",
            "#include \"qwk/index_file.h\"\n#include <string>\n#include \"base/door_session.h\"\n"
            "#include \"waffle/scan_list.h\"\n");
  WriteFile(dir / "src/main.cc", "#include \"session/door_flow.h\"\n");
  LayerTable table = {{"base", {}}, {"qwk", {"base"}}, {"waffle", {"qwk", "base"}}, {kEntryRow, {}}};
  EXPECT_EQ(IncludeViolations(dir / "src", table),
            (std::vector<std::string>{"src/main.cc:1 includes session/door_flow.h (main may use: nothing)",
                                      "src/qwk/index_file.cc:4 includes waffle/scan_list.h (qwk may use: base)"}));
  WriteFile(dir / "src/link/caller_io.cc", "#include <cstdio>\n#include <unistd.h>\n#include <sys/stat.h>\n");
  WriteFile(dir / "src/platform/dos_file_posix.cc", "#include <unistd.h>\n");
  EXPECT_EQ(SystemHeaderViolations(dir / "src"),
            (std::vector<std::string>{"src/link/caller_io.cc:2 includes <unistd.h>",
                                      "src/link/caller_io.cc:3 includes <sys/stat.h>"}));
  table["base"].insert("waffle");
  EXPECT_EQ(FirstCycle(table), "base -> waffle -> base");
}

}  // namespace
