/*
 * Checks opening, purging and delays of the serial port against a scripted FOSSIL driver and a
 * fake clock. A test sets the driver's answers first, runs the port code, then reads back which
 * functions and ports the driver saw. The parameterised tests draw their rows from the tables
 * below them.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "base/door_session.h"
#include "link/fossil_port.h"
#include "link/link_fixture.h"
#include "link/link_state.h"

namespace {

class FossilPortTest : public LinkTest {};

struct DriverCase {
  int port;
  uint16_t ax, bx;
  bool accepted;
  int dx;  // -1: the driver is not called
};

class DriverTest : public FossilPortTest, public ::testing::WithParamInterface<DriverCase> {};

TEST_P(DriverTest, OpenAcceptsOnlyARevisionFiveDriverWithFunctionsTo18h) {
  const DriverCase& c = GetParam();
  fossil.calls.clear();
  fossil.ports.clear();
  fossil.init_ax = c.ax;
  fossil.init_bx = c.bx;
  // Session ports count from 1 and driver ports from 0, so port 1 must reach the driver as 0. Port
  // 0 opens successfully without a driver call and leaves FossilPort at -1.
  Session.Port = static_cast<int16_t>(c.port);
  EXPECT_EQ(OpenPort(), c.accepted) << c.port << " " << std::hex << c.ax << " " << c.bx;
  EXPECT_EQ(Link.FossilPort, c.port - 1);
  if (c.dx < 0) {
    EXPECT_TRUE(fossil.calls.empty());
  } else {
    ASSERT_EQ(fossil.calls.size(), 1u);
    EXPECT_EQ(fossil.calls[0], 0x04);
    EXPECT_EQ(fossil.ports[0], c.dx);
  }
}

// AX must be exactly 1954h, and each byte of BX has its own minimum: 0518h passes, 0517h fails on
// the low byte and 0418h on the high one. 8080h passes only when the bytes compare as unsigned.
const DriverCase kDriverCases[] = {
    {0, 0, 0, true, -1},           {1, 0x1954, 0x0518, true, 0},  {2, 0x1954, 0x0518, true, 1},
    {1, 0x1954, 0x0517, false, 0}, {1, 0x1954, 0x0418, false, 0}, {1, 0x1954, 0xFFFF, true, 0},
    {1, 0x1953, 0x0518, false, 0}, {1, 0x0000, 0x0000, false, 0}, {1, 0x1954, 0x8080, true, 0},
};

// Named by the port and the driver's answer (AX, BX in hexadecimal).
std::string DriverName(const ::testing::TestParamInfo<DriverCase>& param) {
  char name[48];
  std::snprintf(name, sizeof name, "Port%dAx%04XBx%04X", param.param.port, param.param.ax, param.param.bx);
  return name;
}

INSTANTIATE_TEST_SUITE_P(FossilPort, DriverTest, ::testing::ValuesIn(kDriverCases), DriverName);

TEST_F(FossilPortTest, LocalCallerTouchesNoDriver) {
  UseLine(false);
  EXPECT_EQ(CarrierPresent(), 0);
  ClosePort();
  PurgePort(true);
  PurgePort(false);
  SetDtr(false);
  EXPECT_TRUE(fossil.calls.empty());
}

TEST_F(FossilPortTest, PurgeFindsALostCarrierFirst) {
  UseLine(true);
  fossil.carrier = false;
  fossil.Type("abc");
  EXPECT_NE(Run([] { PurgePort(true); }), std::nullopt);
  EXPECT_NE(LogLines().find("! Lost carrier\n"), std::string::npos) << LogLines();
  EXPECT_EQ(fossil.input_purges, 0);
  fossil.carrier = true;
  EXPECT_EQ(Run([] {
              PurgePort(true);
              PurgePort(false);
            }),
            std::nullopt);
  EXPECT_EQ(fossil.input_purges, 1);
  EXPECT_EQ(fossil.output_purges, 1);
  EXPECT_TRUE(fossil.input.empty());
}

struct DelayCase {
  int64_t start, step;
  int ms;
  int64_t returns_at;  // the reading that ended the wait
};

class DelayTest : public FossilPortTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(DelayTest, DelaysEndOnTheClockAcrossSecondBoundaries) {
  const DelayCase& c = GetParam();
  clock.Set(c.start, c.step);
  DelayMilliseconds(static_cast<uint16_t>(c.ms));
  // The fake moves on by one step after the reading that ended the wait.
  EXPECT_GE(clock.Now() - c.step, c.returns_at) << c.start << "+" << c.ms;
  EXPECT_LE(clock.Now() - c.step, c.returns_at + c.step) << c.start << "+" << c.ms;
  clock.Set(3000, 0);
  DelaySeconds(2);
  EXPECT_EQ(clock.Now(), 5000);
}

// 1500 ms from 10700 is due at 12200. With a step of 7 the clock can overshoot, so up to 12207 is
// accepted; with a step of 0 the wait must end exactly on time. 65535 is the longest wait a
// uint16_t holds.
const DelayCase kDelayCases[] = {
    {10700, 0, 1500, 12200}, {10700, 7, 1500, 12200}, {5000, 1, 0, 5001},
    {999, 0, 1, 1000},       {0, 0, 65535, 65535},
};

INSTANTIATE_TEST_SUITE_P(FossilPort, DelayTest, ::testing::ValuesIn(kDelayCases),
                         [](const ::testing::TestParamInfo<DelayCase>& param) {
                           const DelayCase& c = param.param;
                           // The first two cases differ only in their step, so the name must
                           // include it: googletest needs unique names.
                           return std::to_string(c.ms) + "MsFrom" + std::to_string(c.start) + "Step" +
                                  std::to_string(c.step);
                         });

}  // namespace
