#include "waffle/download_kind.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A kind's key that another kind or one of the menu's own commands also
// answers to would make one of them unreachable.
TEST(DownloadKind, EachKeyChoosesOneThingOnTheMenu) {
  std::string taken = "UKQH";
  for (const DownloadKind& kind : DownloadKinds()) {
    EXPECT_TRUE(kind.Key >= 'A' && kind.Key <= 'Z') << kind.MenuLine;
    EXPECT_EQ(taken.find(kind.Key), std::string::npos) << kind.MenuLine;
    taken += kind.Key;
  }
}

}  // namespace
