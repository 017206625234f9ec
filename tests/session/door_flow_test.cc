#include <gtest/gtest.h>

#include "session/door_flow.h"
#include "session/door_session.h"
#include "test_support.h"

namespace {

class TimeAccountingTest : public DoorTest {};

TEST_F(TimeAccountingTest, MessageBudgetFollowsSpeedAndTimeLeft) {
  struct Case {
    int bps, minutes;
    float configured, expected;
  } cases[] = {
      {9600, 60, 10000, 3840}, {9600, 60, 500, 500}, {2400, 30, 10000, 480},
      {2400, 1, 10000, 16},    {2400, 30, 480, 480}, {300, 60, 10000, 120},
      {19200, 45, 0, 0},
  };
  for (const Case& c : cases) {
    Session.Bps = static_cast<int16_t>(c.bps);
    Session.MinutesAllowed = static_cast<int16_t>(c.minutes);
    Session.MaxMsgsTotal = c.configured;
    clock.Set(1000, 0);
    Session.StartClock = 1000;
    UpdateMessageBudget();
    EXPECT_EQ(Session.MaxMsgsTotal, c.expected) << c.bps << " bps, " << c.minutes << " min";
  }
}

TEST_F(TimeAccountingTest, MinutesCountWholeMinutesAndGoBelowZero) {
  Session.MinutesAllowed = 60;
  Session.StartClock = 5000;
  clock.Set(5000 + 59 * 60000 + 59900, 0);
  EXPECT_EQ(MinutesOnline(), 59);
  EXPECT_EQ(MinutesRemaining(), 1);
  clock.Set(5000 + 60 * 60000, 0);
  EXPECT_EQ(MinutesRemaining(), 0);
  Session.MaxMsgsTotal = 100;
  UpdateMessageBudget();
  EXPECT_EQ(Session.MaxMsgsTotal, 0);
  clock.Set(5000 + 62 * 60000, 0);
  EXPECT_EQ(MinutesRemaining(), -2);
}

}  // namespace
