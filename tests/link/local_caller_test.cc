// The real door with a local caller whose keys come from a pipe.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

class LocalCallerTest : public DoorTest {};

TEST_F(LocalCallerTest, ScriptedKeysDriveTheMenuUntilTheyRunOut) {
  struct Case {
    std::string keys;
    int exit_code;
    std::string log_line;
  } cases[] = {
      {"kq", 0, "+ Quit requested"},
      {"x", 1, "! Local keyboard closed"},
      {"", 1, "! Local keyboard closed"},
  };
  for (const Case& c : cases) {
    std::remove((dir / "tessary.log").c_str());
    ProcessResult r = RunProgram({TESSARY_BINARY, "/UJOE", "Joe"}, dir.path(), {"FOSSIL"}, c.keys, 30);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.keys << r.err;
    std::string log = Log();
    EXPECT_NE(log.find(c.log_line + "\r\n+ User returning to Waffle\r\n"), std::string::npos) << log;
    EXPECT_TRUE(ListDir(dir / "tmp").empty());
    // The local screen gets the menu as written, without line-end translation.
    EXPECT_NE(r.out.find("\f\nWelcome to Tessary 1.00r, JOE.\n"), std::string::npos);
  }
}

}  // namespace
