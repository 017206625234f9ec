// The files the Debian package is made of carry the door's one version.
#include <gtest/gtest.h>

#include <string>

#include "base/version.h"
#include "support/board_files.h"

namespace {

// Holds the changelog's opening entry and both manual pages to the version in kVersionText, so a
// version change that misses one of them fails here.
TEST(PackageFiles, ManualPagesAndChangelogCarryTheDoorsVersion) {
  const std::string version = std::string(kVersionText).substr(std::string("Tessary ").size());
  const std::string source = TESSARY_SOURCE_DIR;
  std::string changelog = ReadFile(source + "/pkg/changelog").value_or("");
  // rfind from position 0 matches at the very start only, so a later entry does not count.
  EXPECT_EQ(changelog.rfind("tessary (" + version + ") ", 0), 0u) << changelog.substr(0, 80);
  for (const char* page : {"/man/tessary.1", "/man/tscmd.1"}) {
    std::string text = ReadFile(source + page).value_or("");
    EXPECT_NE(text.find("\"" + std::string(kVersionText) + "\""), std::string::npos) << page;
  }
}

}  // namespace
