// The sample board's own reply files and its recording news and mail
// programs, as scripts/run-sample uses them: U imports the sample reply and
// the stand-ins keep what they were handed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The name does more than label the case: the test compares it with "QwkPacket" to choose between
// a zipped packet and a plain text file, so renaming that case changes its set-up.
struct SampleReply {
  const char* name;
  const char* keys;
  std::vector<std::string> handed;  // each must stand in handed-over.txt
};

void PrintTo(const SampleReply& c, std::ostream* os) { *os << c.name; }

class SampleReplyTest : public ::testing::TestWithParam<SampleReply> {};

TEST_P(SampleReplyTest, TheSampleReplyIsHandedOver) {
  const SampleReply& c = GetParam();
  ScopedTempDir dir;
  // The run works on a copy, because the packet, the log and handed-over.txt are all written below
  // this directory.
  std::filesystem::copy(std::string(TESSARY_SOURCE_DIR) + "/sample", dir.path(),
                        std::filesystem::copy_options::recursive);
  std::string tools = std::filesystem::path(TESSARY_BINARY).parent_path().string();
  // PATH is searched from the left, so a program in the sample's bin wins over one of the same
  // name in /usr/bin.
  std::vector<std::string> env = {"TESSARY=" + (dir / "tessary.cfg"), "WAFFLE=" + (dir / "waffle/system/static"),
                                  "COMSPEC",
                                  "PATH=" + (dir / "bin") + ":" + TESSARY_SOURCE_DIR + "/batch:" + tools +
                                      ":/usr/bin:/bin"};
  if (std::string(c.name) == "QwkPacket") {
    // -j drops the directory part, so SAMPLE.MSG lies at the top of the archive and not under
    // replies.
    ProcessResult zip = RunProgram({"/usr/bin/env", "zip", "-q", "-j", dir / "hold/SAMPLE.REP",
                                    dir / "replies/SAMPLE.MSG"},
                                   dir.path(), {}, "", 10);
    ASSERT_EQ(zip.exit_code, 0) << zip.err;
  } else {
    std::filesystem::copy_file(dir / "replies/SAMPLE.TXT", dir / "hold/SAMPLE.TXT");
  }
  // The text file takes one key more than the packet: the Y in UYQ says yes to the question
  // whether the reply is an email.
  ProcessResult run = RunProgram({TESSARY_BINARY, "/UJOE", "/BLOCAL", "Joe", "Sample"}, dir.path(), env, c.keys, 30);
  EXPECT_EQ(run.exit_code, 0) << run.err << ReadFile(dir / "tessary.log").value_or("");
  // If the file is missing, the placeholder matches none of the parts, so each of them is reported
  // as a failure.
  std::string handed = ReadFile(dir / "handed-over.txt").value_or("<nothing handed over>");
  for (const std::string& part : c.handed) EXPECT_NE(handed.find(part), std::string::npos) << part << "\n" << handed;
}

INSTANTIATE_TEST_SUITE_P(
    Sample, SampleReplyTest,
    ::testing::Values(SampleReply{"QwkPacket",
                                  "UQ",
                                  {"== rnews -v\nPath: JOE\n", "Newsgroups: comp.lang.c\nSubject: Re: Pointers",
                                   "Pointers are easier with a picture.\nDraw the boxes first.\n",
                                   "== rmail sam@sample.example\n", "Thanks for the welcome, Sam.\n"}},
                      SampleReply{"TextEmail",
                                  "UYQ",
                                  {"== rmail sam@sample.example\n", "this reply was typed offline as a plain text file.\n"}}),
    [](const ::testing::TestParamInfo<SampleReply>& param) { return std::string(param.param.name); });

}  // namespace
