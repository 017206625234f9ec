/*
 * Feeds forums text through ReadForumEntry and compares the areas that come out: name, directory
 * and QWK name. FORUM and DEFAULT lines yield no area but leave their values in the global
 * ForumReader for the areas after them, even in another file. A test therefore resets ForumReader
 * before its first read, or values from an earlier test would show up in its results.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "test_support.h"
#include "waffle/forum_file.h"

namespace {

struct Area {
  std::string name, directory, qwk;
  bool operator==(const Area&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Area& a) {
  return out << "{" << a.name << ", " << a.directory << ", " << a.qwk << "}";
}

std::vector<Area> ReadAll(const std::string& path) {
  std::vector<Area> areas;
  DosStream* file = DosOpen(path, "rt");
  EXPECT_NE(file, nullptr);
  ForumEntry entry;
  // A return of 1 means entry holds another area; any other value ends the loop. The fields are
  // copied out because the same entry is filled again on the next call.
  while (ReadForumEntry(file, entry) == 1) {
    areas.push_back({std::string(entry.AreaName.view()), std::string(entry.Directory.view()),
                     std::string(entry.QwkName.view())});
  }
  DosClose(file);
  return areas;
}

struct ForumCase {
  const char* name;
  std::string text;
  std::vector<Area> expected;
};

class ForumLineTest : public ::testing::TestWithParam<ForumCase> {};

TEST_P(ForumLineTest, ReadsAreaLines) {
  ScopedTempDir dir;
  ForumReader = ForumReaderState{};
  WriteFile(dir / "forums", GetParam().text);
  EXPECT_EQ(ReadAll(dir / "forums"), GetParam().expected);
}

// Longer than one read of a line takes: the first 126 characters make one area and the remaining
// 14 another.
const std::string kLongName(140, 'x');

// Without /qn= the QWK name is the last part of the area name, cut to ten characters:
// news.announcements gives announceme. Dots turn into slashes in the base and the area name, but
// not in an area's own /dir=, so d:/lists.x/ml stays whole. A /dir= on a DEFAULT line lasts, while
// its /qn= is used up by the next area.
const ForumCase kForumCases[] = {
    {"base directory and short name", "DEFAULT /dir=c:/news\ncomp.lang.c\n", {{"comp.lang.c", "c:/news/comp/lang/c", "c"}}},
    {"qwk names",
     "rec.arts.startrek.current /qn=trekcur\nalt.binaries.pictures.misc\nlocal\nnews.announcements\n",
     {{"rec.arts.startrek.current", "/rec/arts/startrek/current", "trekcur"},
      {"alt.binaries.pictures.misc", "/alt/binaries/pictures/misc", "misc"},
      {"local", "/local", "local"},
      {"news.announcements", "/news/announcements", "announceme"}}},
    {"left out", "junk /qn=*no*\njunk /QN=*NO*\n", {{"junk", "/junk", ""}, {"junk", "/junk", ""}}},
    {"own directory kept as written", "DEFAULT /dir=c:/news\nmail.list /dir=d:/lists.x/ml\n",
     {{"mail.list", "d:/lists.x/ml", "list"}}},
    {"base dots become slashes", "DEFAULT /dir=c:/news.d\na.b\n", {{"a.b", "c:/news/d/a/b", "b"}}},
    {"comments and blank lines", "# header\n\n     \ncomp.foo # old group\n  # x\n",
     {{"comp.foo", "/comp/foo", "foo"}}},
    {"quoted values", "FORUM /dir=\"c:/n\"\ncomp.foo /qn=\"x\"\ncomp.bar /qn=\"y\n",
     {{"comp.foo", "c:/n/comp/foo", "x"}, {"comp.bar", "c:/n/comp/bar", "y"}}},
    {"default name carries to the next area only", "DEFAULT /qn=dflt\ncomp.foo\ncomp.bar\n",
     {{"comp.foo", "/comp/foo", "dflt"}, {"comp.bar", "/comp/bar", "bar"}}},
    {"only FORUM and DEFAULT lines", "FORUM /dir=a\nDEFAULT /dir=b\n", {}},
    {"keywords and options ignore case", "forum /DIR=/n\nDefault\nComp.Foo /Qn=FOO\n",
     {{"Comp.Foo", "/n/Comp/Foo", "FOO"}}},
    {"tab ends the tokens", "comp.foo\t/qn=x\n", {{"comp.foo", "/comp/foo", "foo"}}},
    {"qwk name cut to ten", "a.b /qn=abcdefghijklmno\n", {{"a.b", "/a/b", "abcdefghij"}}},
    {"unknown tokens and garbage", "comp.foo /zz=1 \x01\x02 /qn\n\xff\xfe\n",
     {{"comp.foo", "/comp/foo", "foo"}, {"\xff\xfe", "/\xff\xfe", "\xff\xfe"}}},
    {"over-long line goes on as a line of its own", kLongName + "\n",
     {{std::string(126, 'x'), "/" + std::string(126, 'x'), "xxxxxxxxxx"},
      {std::string(14, 'x'), "/" + std::string(14, 'x'), "xxxxxxxxxx"}}},
    {"last line without line end", "comp.foo", {{"comp.foo", "/comp/foo", "foo"}}},
};

INSTANTIATE_TEST_SUITE_P(ForumFile, ForumLineTest, ::testing::ValuesIn(kForumCases), ByCaseName());

TEST(ForumFileTest, LongestBaseAndNameMakeAWholeDirectory) {
  ScopedTempDir dir;
  ForumReader = ForumReaderState{};
  // The 13 characters before it and these 113 make 126, the most one line read takes. With a slash
  // and the 125 of the name the directory is 239 characters, which must come through uncut.
  std::string base = "/" + std::string(112, 'b');  // "DEFAULT /dir=" and the base fill a line
  std::string name = std::string(125, 'n');
  WriteFile(dir / "forums", "DEFAULT /dir=" + base + "\n" + name + "\n");
  std::vector<Area> areas = ReadAll(dir / "forums");
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0].directory, base + "/" + name);
}

TEST(ForumFileTest, BaseDirectoryCarriesAcrossFiles) {
  ScopedTempDir dir;
  ForumReader = ForumReaderState{};
  WriteFile(dir / "one", "DEFAULT /dir=/spool\n");
  WriteFile(dir / "two", "comp.foo\n");
  EXPECT_TRUE(ReadAll(dir / "one").empty());
  EXPECT_EQ(ReadAll(dir / "two"), (std::vector<Area>{{"comp.foo", "/spool/comp/foo", "foo"}}));
  // The base /spool would otherwise remain for whatever reads a forums file next.
  ForumReader = ForumReaderState{};
}

}  // namespace
