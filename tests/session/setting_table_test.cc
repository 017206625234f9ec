#include "session/setting_table.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "base/ascii_case.h"
#include "support/board_files.h"

namespace {

// The names in the first column of the README's settings table (the table
// under "| Key | Meaning |"), each in backquotes.
std::set<std::string> ReadmeSettingNames() {
  std::string readme = ReadFile(std::string(TESSARY_SOURCE_DIR) + "/README.md").value_or("");
  std::set<std::string> names;
  std::istringstream lines(readme);
  std::string line;
  bool in_table = false;
  while (std::getline(lines, line)) {
    if (line == "| Key | Meaning |") {
      in_table = true;
      continue;
    }
    if (!in_table || line.rfind("|---", 0) == 0) continue;
    if (line.empty() || line[0] != '|') break;
    std::string key = line.substr(1, line.find('|', 1) - 1);
    static const std::regex kName("`([A-Za-z]+)`");
    for (std::sregex_iterator it(key.begin(), key.end(), kName), end; it != end; ++it) names.insert((*it)[1]);
  }
  return names;
}

TEST(SettingTableTest, TheReadmeTableNamesExactlyTheSettingsTheDoorReads) {
  std::set<std::string> table;
  for (const SettingRow& row : SettingTable()) table.insert(std::string(row.Name));
  std::set<std::string> readme = ReadmeSettingNames();
  ASSERT_FALSE(readme.empty()) << "no settings table in README.md";
  EXPECT_EQ(readme, table);
}

TEST(SettingTableTest, EveryRowHasItsOwnNameHelpAndDebugLine) {
  // The /D block's lines that are no setting's: the join files, the forum
  // file, the configuration file and the caller's names.
  std::set<int> taken = {1, 2, 3, 4, 15, 20, 21, 22, 23};
  std::set<std::string> names;
  for (const SettingRow& row : SettingTable()) {
    SCOPED_TRACE(std::string(row.Name));
    EXPECT_TRUE(names.insert(FoldAscii(row.Name)).second) << "named twice";
    EXPECT_FALSE(row.Help.empty());
    EXPECT_NE(row.Take, nullptr);
    EXPECT_EQ(row.Form == SettingForm::kWord, !row.Words.empty());
    if (row.DebugLine == 0) {
      EXPECT_EQ(row.Shown, nullptr);
      continue;
    }
    EXPECT_NE(row.Shown, nullptr);
    EXPECT_GE(row.DebugLine, 1);
    EXPECT_LE(row.DebugLine, 23);
    EXPECT_TRUE(taken.insert(row.DebugLine).second) << "its /D line is another's";
  }
  EXPECT_EQ(taken.size(), 23u) << "a /D line is nobody's";
}

// The shipped sample configuration explains each setting it sets or shows
// (as a "#Name=value" line) on the line above, in the words of --help.
TEST(SettingTableTest, TheSampleConfigurationExplainsEachSettingItHolds) {
  std::istringstream lines(ReadFile(std::string(TESSARY_SOURCE_DIR) + "/sample/tessary.cfg").value_or(""));
  std::string line, above;
  int settings = 0;
  for (; std::getline(lines, line); above = line) {
    std::string_view text = line;
    if (!text.empty() && text[0] == '#') text.remove_prefix(1);
    size_t equals = text.find('=');
    const SettingRow* row = equals == std::string_view::npos ? nullptr : FindSetting(text.substr(0, equals));
    if (row == nullptr) continue;
    ++settings;
    EXPECT_EQ(above, "# " + std::string(row->Help)) << line;
  }
  EXPECT_GT(settings, 0) << "no settings in sample/tessary.cfg";
}

}  // namespace
