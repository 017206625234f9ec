/*
 * Checks DOS-style file searching, first its rules for names alone, then whole searches over trees
 * made in a temporary directory. A search begins with First and goes on with Next until either
 * gives false; the helpers gather the names on the way, for a path pattern or for a directory held
 * open.
 */
#include "platform/dos_find.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "platform/dos_file.h"
#include "test_support.h"

namespace {

// The dot in a pattern need not be in the name: "JOE.*" finds JOE, while "*." finds only names
// without an extension. A "?" takes exactly one character, so "?OE.*" refuses OE.5.
TEST(DosWildcard, PatternsMatchAsDosDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "JOIN", true},          {"*.*", "JOIN.TS", true},      {"*.*", "a.b.c", true},
      {"*.", "JOIN", true},           {"*.", "JOIN.NEW", false},     {"JOE.*", "JOE.1", true},
      {"JOE.*", "joe.27", true},      {"JOE.*", "JOE", true},        {"JOE.*", "JOEY.1", false},
      {"JOE.*", "MOE.1", false},      {"TESSARY.SCN", "tessary.scn", true},
      {"TESSARY.SCN", "TESSARY.SC", false},                          {"*.MSG", "SAMPLE.MSG", true},
      {"*.MSG", "SAMPLE.REP", false}, {"?OE.*", "JOE.5", true},      {"?OE.*", "OE.5", false},
      {"S*.R?P", "SAMPLE.REP", true}, {"S*.R?P", "SAMPLE.RP", false}, {"JOIN", "JOIN.TS", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosWildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
  }
}

TEST(DosWildcard, OnlyPlainFilesAreFound) {
  struct Case {
    const char* name;
    bool is_directory, is_regular, plain;
  } cases[] = {
      {"FILE.TXT", false, true, true},  {"SUBDIR", true, false, false},
      {".hidden", false, true, false},  {".", true, false, false},
      {"FIFO", false, false, false},    {"", false, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosIsPlainFile(c.name, c.is_directory, c.is_regular), c.plain) << c.name;
  }
}

// A set is compared because the order of a listing is not fixed; a name found twice would not show
// here.
std::set<std::string> FindAll(const std::string& pattern) {
  std::set<std::string> names;
  DosFind find;
  for (bool found = find.First(pattern); found; found = find.Next()) names.insert(find.Name());
  return names;
}

TEST(DosFindTest, SearchesPlainFilesInACaseInsensitiveDirectory) {
  ScopedTempDir dir;
  WriteFile(dir / "USER/JOE/JOE.1", "one");
  WriteFile(dir / "USER/JOE/JOE.12", "twelve!");
  WriteFile(dir / "USER/JOE/JOIN", "");
  WriteFile(dir / "USER/JOE/.hidden", "");
  // Writing the inner file makes SUB.DIR, a directory whose name fits "*.*" and must still be left
  // out.
  WriteFile(dir / "USER/JOE/SUB.DIR/inside", "");
  ASSERT_EQ(symlink("JOE.1", (dir / "USER/JOE/LINK.1").c_str()), 0);
  mkfifo((dir / "USER/JOE/PIPE").c_str(), 0600);

  // A symbolic link is no plain file, whatever it points to.
  EXPECT_EQ(FindAll(dir.path() + "\\user\\joe\\*.*"), (std::set<std::string>{"JOE.1", "JOE.12", "JOIN"}));
  EXPECT_EQ(FindAll(dir.path() + "/User/Joe/joe.*"), (std::set<std::string>{"JOE.1", "JOE.12"}));
  EXPECT_EQ(FindAll(dir.path() + "\\USER\\JOE\\*."), (std::set<std::string>{"JOIN"}));
  EXPECT_TRUE(FindAll(dir.path() + "\\NOWHERE\\*.*").empty());

  DosFind find;
  ASSERT_TRUE(find.First(dir.path() + "\\USER\\JOE\\JOE.12"));
  // "twelve!" is seven bytes long.
  EXPECT_EQ(find.Size(), 7);
  EXPECT_FALSE(find.Next());
}

std::set<std::string> FindAllIn(DosDirectory* directory, const std::string& wildcard) {
  std::set<std::string> names;
  DosFind find;
  for (bool found = find.First(directory, wildcard); found; found = find.Next()) names.insert(find.Name());
  return names;
}

// A directory held open is listed from its first entry at every search, a
// listing longer than one read of entries included, and its files still open
// through it between and after the searches.
TEST(DosFindTest, AnOpenDirectoryIsListedWholeAtEverySearch) {
  ScopedTempDir dir;
  std::set<std::string> all;
  // Each name is 33 characters after its number, so 2500 of them come to over 90,000 bytes. None
  // has a dot, so "*." finds them all and leaves out README.TXT.
  for (int i = 1; i <= 2500; ++i) {
    std::string name = std::to_string(i) + "_a_name_long_enough_to_fill_pages";
    WriteFile(dir / ("AREA/" + name), std::to_string(i));
    all.insert(name);
  }
  WriteFile(dir / "AREA/README.TXT", "x");
  DosDirectoryHandle area(DosOpenDirectory(dir.path() + "/area"));
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(FindAll(dir.path() + "/AREA/*."), all);
  EXPECT_EQ(FindAllIn(area.get(), "*."), all);
  // This file stays open during the searches below, which must neither disturb it nor be disturbed
  // by it.
  DosFile one(DosOpenListed(area.get(), "7_a_name_long_enough_to_fill_pages"));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(FindAllIn(area.get(), "*.TXT"), (std::set<std::string>{"README.TXT"}));
  // The full list again after a narrower search shows that each First starts over.
  EXPECT_EQ(FindAllIn(area.get(), "*."), all);

  DosFind find;
  ASSERT_TRUE(find.First(area.get(), "readme.*"));
  EXPECT_EQ(find.Name(), "README.TXT");
  EXPECT_EQ(find.Size(), 1);
  EXPECT_FALSE(find.Next());
  // Without a directory the search finds nothing.
  EXPECT_FALSE(find.First(nullptr, "*.*"));
}

}  // namespace
