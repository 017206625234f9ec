/*
 * Runs the built tscmd program on single command lines and checks its output, exit code and
 * redirections. Each test gets a fresh directory with batch files in work, where tscmd starts, and
 * programs in bin, first on its PATH. The scripts echo their arguments or input, so the output
 * shows what tscmd passed on.
 */
#include <sys/stat.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

class TscmdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Puts brackets around each argument, so word splitting shows in the output; with no arguments
    // printf still prints one "[]".
    WriteFile(dir / "work/show.bat", "printf '[%s]' \"$@\"\n");
    WriteFile(dir / "work/copy.bat", "cat\n");
    // The mixed-case names here are asked for in another case by the table, as exit7.bat and
    // sub\file.txt.
    WriteFile(dir / "work/Exit7.Bat", "exit 7\n");
    WriteFile(dir / "work/SUB/FILE.TXT", "x");
    WriteFile(dir / "work/in.txt", "from the file\n");
    WriteFile(dir / "bin/rnews", "#!/bin/sh\nprintf 'rnews[%s]' \"$@\"; cat\n");
    chmod((dir / "bin/rnews").c_str(), 0755);
    // Would print "ran" if it were started, so the empty output expected for "/c notrun" shows
    // that it was not.
    WriteFile(dir / "bin/notrun", "#!/bin/sh\necho ran\n");
  }

  ProcessResult Tscmd(const std::string& line) {
    // The whole line is passed as one argument. "typed" in the output means the program read
    // tscmd's own standard input, not a redirected file; "/nowhere" would mean that $HOME was
    // expanded.
    return RunProgram({std::string(TESSARY_TOOLS_DIR) + "/tscmd", line}, dir / "work",
                      {"PATH=" + dir / "bin:/usr/bin:/bin", "HOME=/nowhere"}, "typed\n");
  }

  ScopedTempDir dir;
};

// One command line with the output and exit code it must give; ByCaseName turns name into the
// test's name.
struct LineCase {
  const char* name;
  std::string line;
  std::string out;
  int exit_code;
};

class TscmdLineTest : public TscmdTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(TscmdLineTest, RunsTheCommandLineWithoutAShell) {
  ProcessResult result = Tscmd(GetParam().line);
  EXPECT_EQ(result.out, GetParam().out);
  EXPECT_EQ(result.exit_code, GetParam().exit_code) << result.err;
}

const LineCase kLineCases[] = {
    {"blanks and tabs part the words", "/c show.bat a  b\tc", "[a][b][c]", 0},
    {"switch and name in capitals", "/C SHOW.BAT x", "[x]", 0},
    {"blanks before and between", "  /c   show.bat", "[]", 0},
    // Nothing a shell would act on is acted on.
    {"shell syntax", "/c show.bat $HOME ; `id` * 'q' \"d\" | && $(id)", "[$HOME][;][`id`][*]['q'][\"d\"][|][&&][$(id)]", 0},
    // Path arguments: DOS separators, and the real name of an existing file.
    {"path arguments", "/c show.bat sub\\file.txt nosuch\\File.txt -v", "[SUB/FILE.TXT][nosuch/File.txt][-v]", 0},
    {"exit code", "/c exit7.bat", "", 7},
    // NAME.Exe runs the program found under NAME, on PATH, case ignored.
    {"program on PATH", "/C RNews.Exe -v", "rnews[-v]typed\n", 0},
    {"program on PATH with input from a file", "/C RNews.Exe -v < in.txt", "rnews[-v]from the file\n", 0},
    {"input from a file in another case", "/c copy.bat <IN.TXT", "from the file\n", 0},
    {"a program named without an extension", "/c notrun", "", 1},
    {"missing batch file", "/c nosuch.bat", "", 1},
    {"no switch", "tspack.bat", "", 1},
    {"input redirection without a file", "/c show.bat <", "", 1},
};

INSTANTIATE_TEST_SUITE_P(Tscmd, TscmdLineTest, ::testing::ValuesIn(kLineCases), ByCaseName());

TEST_F(TscmdTest, RedirectsOutputIntoAFile) {
  ProcessResult result = Tscmd("/c show.bat a b>out.txt");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(ReadFile(dir / "work/out.txt"), "[a][b]");
  // The other letter case must reach the existing out.txt, and >> must add to it, so [c] lands
  // after [a][b].
  Tscmd("/c show.bat c >> OUT.TXT");
  EXPECT_EQ(ReadFile(dir / "work/out.txt"), "[a][b][c]");
}

// show.bat would print "[x]" if it ran, so empty output proves that the missing file stopped the
// command first.
TEST_F(TscmdTest, AMissingInputFileRunsNothing) {
  ProcessResult result = Tscmd("/c show.bat x < missing.txt");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
}

}  // namespace
