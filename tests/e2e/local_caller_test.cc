// The real door with a local caller whose keys come from a pipe.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

class LocalCallerTest : public DoorTest {};

struct KeysCase {
  const char* name;
  std::string keys;
  int exit_code;
  std::string log_line;
};

class ScriptedKeysTest : public LocalCallerTest, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(ScriptedKeysTest, ScriptedKeysDriveTheMenuUntilTheyRunOut) {
  const KeysCase& c = GetParam();
  ProcessResult r = RunProgram({TESSARY_BINARY, "/UJOE", "Joe"}, dir.path(), {"FOSSIL"}, c.keys, 30);
  EXPECT_EQ(r.exit_code, c.exit_code) << c.keys << r.err;
  std::string log = Log();
  EXPECT_NE(log.find(c.log_line + "\r\n+ User returning to Waffle\r\n"), std::string::npos) << log;
  EXPECT_TRUE(ListDir(dir / "tmp").empty());
  // The local screen gets the menu as written, without line-end translation.
  EXPECT_NE(r.out.find("\f\nWelcome to Tessary 1.00r, JOE.\n"), std::string::npos);
}

const KeysCase kKeysCases[] = {
    {"kill then quit", "kq", 0, "+ Quit requested"},
    {"keys run out", "x", 1, "! Local keyboard closed"},
    {"no keys", "", 1, "! Local keyboard closed"},
};

INSTANTIATE_TEST_SUITE_P(LocalCaller, ScriptedKeysTest, ::testing::ValuesIn(kKeysCases), ByCaseName());

}  // namespace
