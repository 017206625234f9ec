// The shipped mail wrapper (batch/unix/rmail) in front of a stand-in sendmail
// that answers the recipient check as an MTA does: by default no mail goes to
// a recipient the MTA cannot route.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct MailWrapperCase {
  const char* name;
  const char* verify;  // TESSARY_RMAIL_VERIFY, or nullptr for none
  bool routes;         // the stand-in's answer to -bv
  int wrapper_exit;
  const char* calls;  // the stand-in's argument lists, one a line
};

class MailWrapperTest : public ::testing::TestWithParam<MailWrapperCase> {};

TEST_P(MailWrapperTest, TheRecipientIsCheckedFirstUnlessTurnedOff) {
  const MailWrapperCase& c = GetParam();
  ScopedTempDir dir;
  std::string sendmail = dir / "sendmail";
  ASSERT_TRUE(WriteFile(sendmail, "#!/bin/sh\necho \"$@\" >> " + (dir / "calls") +
                                      "\nif [ \"$1\" = -bv ]; then exit " + (c.routes ? "0" : "2") + "; fi\ncat > " +
                                      (dir / "message") + "\n"));
  ASSERT_EQ(chmod(sendmail.c_str(), 0755), 0);
  std::vector<std::string> env{"TESSARY_SENDMAIL=" + sendmail};
  env.push_back(c.verify == nullptr ? std::string("TESSARY_RMAIL_VERIFY")
                                    : std::string("TESSARY_RMAIL_VERIFY=") + c.verify);
  const std::string message = "To: bob\nSubject: Hi\n\nText.\n";
  ProcessResult r = RunProgram({"/bin/sh", std::string(TESSARY_SOURCE_DIR) + "/batch/unix/rmail", "bob"}, dir.path(),
                               env, message, 20);
  EXPECT_EQ(r.exit_code, c.wrapper_exit) << r.err;
  EXPECT_EQ(ReadFile(dir / "calls").value_or(""), c.calls);
  EXPECT_EQ(ReadFile(dir / "message").value_or(""), c.wrapper_exit == 0 ? message : "");
}

INSTANTIATE_TEST_SUITE_P(
    MailWrapper, MailWrapperTest,
    ::testing::Values(MailWrapperCase{"checked by default", nullptr, true, 0, "-bv -- bob\n-i -- bob\n"},
                      MailWrapperCase{"a recipient that does not route", nullptr, false, 67, "-bv -- bob\n"},
                      MailWrapperCase{"checked when asked", "1", false, 67, "-bv -- bob\n"},
                      MailWrapperCase{"check turned off", "0", false, 0, "-i -- bob\n"}),
    ByCaseName{});

}  // namespace
