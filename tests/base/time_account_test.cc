// The caller's minutes and the message budget they carry.
#include <gtest/gtest.h>

#include <string>

#include "base/door_session.h"
#include "base/time_account.h"
#include "test_support.h"

namespace {

class TimeAccountingTest : public DoorTest {};

// The expected budget is the smaller of the configured one and bps * minutes / 150: 9600 * 60 /
// 150 = 3840 replaces 10000, while a configured 500 stays.
struct BudgetCase {
  int bps, minutes;
  float configured, expected;
};

class BudgetTest : public TimeAccountingTest, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(BudgetTest, MessageBudgetFollowsSpeedAndTimeLeft) {
  const BudgetCase& c = GetParam();
  Session.Bps = static_cast<int16_t>(c.bps);
  Session.MinutesAllowed = static_cast<int16_t>(c.minutes);
  // MaxMsgsTotal is both input and result: UpdateMessageBudget overwrites the configured value
  // with the budget.
  Session.MaxMsgsTotal = c.configured;
  // The clock stands still at the start time, so the whole allowance is left.
  clock.Set(1000, 0);
  Session.StartClock = 1000;
  UpdateMessageBudget();
  EXPECT_EQ(Session.MaxMsgsTotal, c.expected) << c.bps << " bps, " << c.minutes << " min";
}

const BudgetCase kBudgetCases[] = {
    {9600, 60, 10000, 3840}, {9600, 60, 500, 500}, {2400, 30, 10000, 480},
    {2400, 1, 10000, 16},    {2400, 30, 480, 480}, {300, 60, 10000, 120},
    {19200, 45, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(TimeAccounting, BudgetTest, ::testing::ValuesIn(kBudgetCases),
                         [](const ::testing::TestParamInfo<BudgetCase>& param) {
                           const BudgetCase& c = param.param;
                           return std::to_string(c.bps) + "Bps" + std::to_string(c.minutes) + "MinutesConfigured" +
                                  std::to_string(static_cast<int>(c.configured));
                         });

TEST_F(TimeAccountingTest, MinutesCountWholeMinutesAndGoBelowZero) {
  Session.MinutesAllowed = 60;
  Session.StartClock = 5000;
  // 59 minutes and 59.9 seconds count as 59, which leaves 1 of the 60; the started minute is not
  // charged until it is full.
  clock.Set(5000 + 59 * 60000 + 59900, 0);
  EXPECT_EQ(MinutesOnline(), 59);
  EXPECT_EQ(MinutesRemaining(), 1);
  clock.Set(5000 + 60 * 60000, 0);
  EXPECT_EQ(MinutesRemaining(), 0);
  // With no minutes left, the budget of 100 drops to 0.
  Session.MaxMsgsTotal = 100;
  UpdateMessageBudget();
  EXPECT_EQ(Session.MaxMsgsTotal, 0);
  clock.Set(5000 + 62 * 60000, 0);
  EXPECT_EQ(MinutesRemaining(), -2);
}

}  // namespace
