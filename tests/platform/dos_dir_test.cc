#include "platform/dos_dir.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

struct ResolveCase {
  const char* name;
  std::string dos_path;
  std::string resolved;
};

class DosResolveTest : public ::testing::TestWithParam<ResolveCase> {};

// Waffle trees copied from DOS are upper case, trees made on Unix lower case;
// the door writes its paths with "\" in whatever case its settings use.
TEST_P(DosResolveTest, ResolveWithoutRegardToCase) {
  ScopedTempDir dir;
  WriteFile(dir / "WAFFLE/USER/JOE/JOIN", "upper");
  WriteFile(dir / "unix/system/static", "lower");
  WriteFile(dir / "Mixed/Case.Txt", "mixed");
  EXPECT_EQ(DosResolvePath(dir.path() + "\\" + GetParam().dos_path), dir.path() + "/" + GetParam().resolved);
  // Relative paths resolve against the current directory as written.
  EXPECT_EQ(DosResolvePath("a\\b"), "a/b");
}

const ResolveCase kResolveCases[] = {
    {"upper case as on disk", "WAFFLE\\USER\\JOE\\JOIN", "WAFFLE/USER/JOE/JOIN"},
    {"written in lower case", "waffle\\user\\joe\\join", "WAFFLE/USER/JOE/JOIN"},
    {"mixed separators and case", "Waffle/User/JOE\\Join", "WAFFLE/USER/JOE/JOIN"},
    {"upper case written for a lower-case tree", "UNIX\\SYSTEM\\STATIC", "unix/system/static"},
    {"upper case written for mixed-case names", "MIXED\\CASE.TXT", "Mixed/Case.Txt"},
    // A missing file keeps its name as written, under the resolved directory.
    {"missing file", "waffle\\user\\joe\\JOIN.NEW", "WAFFLE/USER/JOE/JOIN.NEW"},
    {"missing directories", "WAFFLE\\NEW\\DEEPER\\FILE", "WAFFLE/NEW/DEEPER/FILE"},
};

INSTANTIATE_TEST_SUITE_P(DosPaths, DosResolveTest, ::testing::ValuesIn(kResolveCases), ByCaseName());

TEST(DosPaths, FileServicesUseResolvedNames) {
  ScopedTempDir dir;
  WriteFile(dir / "USER/JOE/JOIN", "12345");
  const std::string joe = dir.path() + "\\user\\joe";
  EXPECT_TRUE(DosExists(joe + "\\join"));
  EXPECT_EQ(DosFileLength(joe + "\\Join"), 5);
  EXPECT_EQ(DosFileLength(joe + "\\NONE"), -1);
  EXPECT_EQ(DosMkdir(joe + "\\TScan"), 0);
  EXPECT_EQ(DosMkdir(joe + "\\tscan"), -1);  // it exists, in another case
  EXPECT_TRUE(PathExists(dir / "USER/JOE/TScan"));
  EXPECT_EQ(DosRmdir(joe + "\\TSCAN"), 0);

  WriteFile(dir / "USER/JOE/JOIN.NEW", "new");
  EXPECT_EQ(DosRename(joe + "\\join.new", joe + "\\join"), -1);  // DOS rename never overwrites
  EXPECT_EQ(DosRemove(joe + "\\JOIN"), 0);
  EXPECT_EQ(DosRename(joe + "\\join.new", joe + "\\JOIN"), 0);
  EXPECT_EQ(ReadFile(dir / "USER/JOE/JOIN"), "new");
  EXPECT_EQ(DosRemove(joe), -1);  // a directory is no file

  std::string temp = DosTempName(joe, "TS");
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.rfind(joe + "\\TS", 0), 0u);
  EXPECT_TRUE(DosExists(temp));
}

}  // namespace
