// Inputs the fuzz targets found faults with, run as plain tests (under the
// sanitizer build they fail the way the fuzzer did).
#include <gtest/gtest.h>

#include <string_view>

#include "base/door_session.h"
#include "base/fixed_text.h"
#include "reply/hand_off_file.h"
#include "session/door_flow.h"

// A user id, real name or template that is empty in the input is an empty view
// with no pointer behind it; taking it must not hand memmove a null pointer.
TEST(FuzzRegressionTest, EmptyViewWithoutPointerIntoFixedText) {
  FixedText<8> text("abc");
  text = std::string_view();
  EXPECT_EQ(text.view(), "");
  text.Append(std::string_view());
  EXPECT_EQ(text.view(), "");
  text.Append("xy");
  text.Append(std::string_view());
  EXPECT_EQ(text.view(), "xy");

  ResetDoor();
  Session.UserId = std::string_view();
  Session.RealName = std::string_view();
  Session.FromTemplate = std::string_view();
  EXPECT_EQ(ExpandFromTemplate(), "");
  ResetDoor();
}
