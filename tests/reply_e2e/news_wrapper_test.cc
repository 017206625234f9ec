// The shipped news wrapper (batch/unix/rnews) in front of a stand-in inews that
// answers as INN's does: its exit code is what the door judges a reply by.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct WrapperCase {
  const char* name;
  const char* inews_answer;  // the stand-in's standard error
  int inews_exit;
  const char* port;  // TESSARY_INEWS_PORT, or nullptr for none
  int wrapper_exit;
  const char* args_seen;  // what the stand-in was given, or "" when it never ran
};

class NewsWrapperTest : public ::testing::TestWithParam<WrapperCase> {};

TEST_P(NewsWrapperTest, ExitSaysWhetherTheServerTookTheArticle) {
  const WrapperCase& c = GetParam();
  ScopedTempDir dir;
  std::string inews = dir / "inews";
  ASSERT_TRUE(WriteFile(inews, std::string("#!/bin/sh\necho \"$@\" > ") + (dir / "args") + "\ncat > " + (dir / "article") +
                                   "\nprintf '" + c.inews_answer + "' >&2\nexit " + std::to_string(c.inews_exit) + "\n"));
  ASSERT_EQ(chmod(inews.c_str(), 0755), 0);
  std::vector<std::string> env{"TESSARY_INEWS=" + inews, "TMPDIR=" + dir.path()};
  env.push_back(c.port == nullptr ? std::string("TESSARY_INEWS_PORT") : std::string("TESSARY_INEWS_PORT=") + c.port);
  const std::string article = "Newsgroups: tessary.test\nSubject: Hi\n\nText.\n";
  ProcessResult r = RunProgram({"/bin/sh", std::string(TESSARY_SOURCE_DIR) + "/batch/unix/rnews", "-v"}, dir.path(), env,
                               article, 20);
  EXPECT_EQ(r.exit_code, c.wrapper_exit) << r.err;
  EXPECT_EQ(ReadFile(dir / "args").value_or(""), c.args_seen);
  if (*c.args_seen != '\0') {
    EXPECT_EQ(ReadFile(dir / "article").value_or(""), article);
  }
  // The wrapper's own file of inews' answer is gone.
  for (const std::string& name : ListDir(dir.path())) EXPECT_EQ(name.find("tessary-inews."), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(
    NewsWrapper, NewsWrapperTest,
    ::testing::Values(
        WrapperCase{"posted", "", 0, nullptr, 0, "-h -S -R -p 119\n"},
        WrapperCase{"posted on the given port", "", 0, "11990", 0, "-h -S -R -p 11990\n"},
        WrapperCase{"refused by the server", "inews: article not posted\\n", 1, nullptr, 1, "-h -S -R -p 119\n"},
        // A Message-ID the server has: an earlier run posted this reply.
        WrapperCase{"already on the server", "inews: cannot send article to server: 441 435 Duplicate\\n", 1, nullptr,
                    100, "-h -S -R -p 119\n"},
        // What INN's inews says, and exits 0 after, when nothing listens.
        WrapperCase{"server not reached",
                    "inews: warning: cannot connect to server\\ninews: article will be spooled\\n", 0, nullptr, 75,
                    "-h -S -R -p 119\n"},
        WrapperCase{"port that is not a number", "", 0, "119; rm", 64, ""}),
    ByCaseName{});

}  // namespace
