#include "platform/dos_find.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "test_support.h"

namespace {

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
  DosFile one(DosOpenListed(area.get(), "7_a_name_long_enough_to_fill_pages"));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(FindAllIn(area.get(), "*.TXT"), (std::set<std::string>{"README.TXT"}));
  EXPECT_EQ(FindAllIn(area.get(), "*."), all);

  DosFind find;
  ASSERT_TRUE(find.First(area.get(), "readme.*"));
  EXPECT_EQ(find.Name(), "README.TXT");
  EXPECT_EQ(find.Size(), 1);
  EXPECT_FALSE(find.Next());
  EXPECT_FALSE(find.First(nullptr, "*.*"));
}

std::string ReadListed(DosDirectory* directory, const std::string& name, bool& failed) {
  DosFile file(DosOpenListed(directory, name));
  failed = file == nullptr;
  std::string out;
  char chunk[4096];
  for (std::size_t n; file != nullptr && (n = DosRead(file.get(), chunk, sizeof chunk)) > 0;) out.append(chunk, n);
  if (file != nullptr && DosError(file.get())) failed = true;
  return out;
}

// What stands at a listed file's name by the time it is opened (something
// may have taken the regular file's place since the listing): a regular file
// is read whole; anything else fails at its open or its first read, refused
// as an open of it always was, and nothing holds the door.
TEST(DosListedTest, WhatTookAListedFilesPlaceIsRefusedWithoutWaiting) {
  ScopedTempDir dir;
  for (const char* file : {"1", "2", "sub/inside"}) WriteFile(dir / (std::string("AREA/") + file), std::string("file ") + file);
  ASSERT_EQ(symlink("1", (dir / "AREA/link").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "AREA/fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir / "AREA/held_fifo").c_str(), 0600), 0);
  // A writer holds the second FIFO open with nothing written: a blocking read would wait for ever.
  int writer_end = open((dir / "AREA/held_fifo").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer_end, 0);
  DosDirectoryHandle area(DosOpenDirectory(dir / "AREA"));
  ASSERT_NE(area, nullptr);
  struct Case {
    const char* name;
    bool refused;
    std::string read;
  } cases[] = {
      {"1", false, "file 1"}, {"2", false, "file 2"}, {"sub", true, ""},
      {"link", true, ""},     {"fifo", true, ""},                {"held_fifo", true, ""},
      {"gone", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool failed = false;
    EXPECT_EQ(ReadListed(area.get(), c.name, failed), c.read);
    EXPECT_EQ(failed, c.refused);
  }
  close(writer_end);
  EXPECT_EQ(DosOpenCount(), 0);
}

// The caller's email is opened by the user's name as the door spells it: a
// listed name in another letter case is found, but a "\\" in a name is never
// a separator, and a name of more than one entry does not open.
TEST(DosListedTest, ANameInAnotherCaseIsFoundButNeverAsAPath) {
  ScopedTempDir dir;
  WriteFile(dir / "AREA/joe.5", "mail");
  WriteFile(dir / "AREA/sub/x", "inside");
  DosDirectoryHandle area(DosOpenDirectory(dir / "AREA"));
  ASSERT_NE(area, nullptr);
  bool failed = false;
  EXPECT_EQ(ReadListed(area.get(), "JOE.5", failed), "mail");
  EXPECT_FALSE(failed);
  for (const char* name : {"SUB\\X", "sub\\x", "sub/x"}) {
    SCOPED_TRACE(name);
    errno = 0;
    EXPECT_EQ(DosFile(DosOpenListed(area.get(), name)), nullptr);
    EXPECT_EQ(errno, std::string_view(name).find('/') != std::string_view::npos ? EINVAL : ENOENT);
  }
}

// A listed file is read as far as it reaches when it is read: grown or cut
// since the listing (or since its open), it is neither read short nor past
// its end, and a file longer than a read that grows meanwhile ends where it
// was when its length was asked.
TEST(DosListedTest, AFileThatChangesSizeIsReadToWhereItEnds) {
  ScopedTempDir dir;
  const std::string big(100 * 1024, 'b');
  WriteFile(dir / "AREA/grows", "short");
  WriteFile(dir / "AREA/shrinks", std::string(5000, 's'));
  WriteFile(dir / "AREA/big", big);
  DosDirectoryHandle area(DosOpenDirectory(dir / "AREA"));
  ASSERT_NE(area, nullptr);
  DosFile grows(DosOpenListed(area.get(), "grows"));
  DosFile shrinks(DosOpenListed(area.get(), "shrinks"));
  ASSERT_NE(grows, nullptr);
  ASSERT_NE(shrinks, nullptr);
  WriteFile(dir / "AREA/grows", "short, and then longer");
  ASSERT_EQ(truncate((dir / "AREA/shrinks").c_str(), 10), 0);
  auto rest = [](DosStream* s, std::size_t chunk_size) {
    std::string out, chunk(chunk_size, '\0');
    for (std::size_t n; (n = DosRead(s, chunk.data(), chunk.size())) > 0;) out.append(chunk.data(), n);
    return out;
  };
  EXPECT_EQ(rest(grows.get(), 100), "short, and then longer");
  EXPECT_EQ(rest(shrinks.get(), 100), std::string(10, 's'));

  DosFile long_one(DosOpenListed(area.get(), "big"));
  ASSERT_NE(long_one, nullptr);
  std::string first(64 * 1024, '\0');
  ASSERT_EQ(DosRead(long_one.get(), first.data(), first.size()), first.size());
  {
    std::FILE* more = std::fopen((dir / "AREA/big").c_str(), "ab");
    ASSERT_NE(more, nullptr);
    std::fputs("appended after the length was taken", more);
    std::fclose(more);
  }
  const std::string whole = first + rest(long_one.get(), 64 * 1024);
  EXPECT_EQ(whole.size(), big.size());
  EXPECT_TRUE(whole == big);
  EXPECT_FALSE(DosError(long_one.get()));
}

std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Files opened ahead are held by descriptor, never more than the limit (an
// eighth of the process's limit of open files, when that is low), and each
// listed open takes its own file: the bytes come in the order the names are
// read, whatever was opened ahead, skipped or gone meanwhile.
TEST(DosListedTest, ReadAheadHoldsFewFilesAndEachOpenGetsItsOwn) {
  ScopedTempDir dir;
  std::vector<std::string> names;
  for (int i = 1; i <= 40; ++i) {
    names.push_back(std::to_string(i));
    WriteFile(dir / ("AREA/" + names.back()), "message " + names.back());
  }
  rlimit was{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was), 0);
  rlimit low = was;
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  EXPECT_EQ(DosReadAheadLimit(), 8u);
  const std::size_t before = OpenDescriptors();
  {
    DosDirectoryHandle area(DosOpenDirectory(dir / "AREA"));
    ASSERT_NE(area, nullptr);
    std::vector<std::string_view> views(names.begin(), names.end());
    std::remove((dir / "AREA/11").c_str());
    std::string read;
    for (std::size_t i = 0; i < views.size(); ++i) {
      DosReadAheadIn(area.get(), views.data() + i, views.size() - i);
      EXPECT_LE(OpenDescriptors(), before + 1 + 8) << "at " << names[i];
      // Every third name is passed over after its read-ahead, as a message gone from a list would be.
      if (i % 3 == 2) continue;
      bool failed = false;
      read += ReadListed(area.get(), names[i], failed) + "|";
      EXPECT_EQ(failed, names[i] == "11") << names[i];
    }
    std::string expected;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i % 3 != 2) expected += (names[i] == "11" ? "" : "message " + names[i]) + "|";
    }
    EXPECT_EQ(read, expected);
    // A read-ahead given nothing closes what it held.
    DosReadAheadIn(area.get(), views.data(), 5);
    EXPECT_GT(OpenDescriptors(), before + 1);
    DosReadAheadIn(area.get(), views.data(), 0);
    EXPECT_EQ(OpenDescriptors(), before + 1);
    DosReadAheadIn(area.get(), views.data(), 5);
  }
  // Closing the directory closes what was opened ahead and never read.
  EXPECT_EQ(OpenDescriptors(), before);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &was), 0);
  EXPECT_EQ(DosOpenCount(), 0);
}

}  // namespace
