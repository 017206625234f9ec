/*
 * Runs the automatic logoff against a fake driver that stamps each byte sent with the fake clock,
 * so tests can check both what the caller receives and when. Esc ends the countdown, Enter hangs
 * up early, and otherwise it runs out. After the goodbye the line is dropped through DTR, and a
 * modem that ignores this gets the hang-up command. Each remote scenario picks its path by setting
 * the driver's fields before the run.
 */
#include <gtest/gtest.h>

#include "base/door_session.h"
#include "link/leaving.h"
#include "link/link_fixture.h"

namespace {

class AutoLogoffTest : public LinkTest {
 protected:
  // The clock when the countdown's prompt had gone out.
  int64_t PromptSentAt() const {
    // The text is 22 bytes long, so offset 21 is its line feed. The driver adds one stamp per byte
    // sent, so an index into sent also fits stamps.
    std::size_t at = fossil.sent.find("hang up immediately.\r\n");
    return fossil.stamps.at(at + 21);
  }
};

TEST_F(AutoLogoffTest, EscEndsTheCountdownWithoutHangingUp) {
  UseLine(true);
  // Counts go out once a second from 10, so 8 appears at about 3000 ms and 7 would follow at 4000;
  // a key at 3500 falls between them.
  fossil.key_at_ms = 100000 + 3500;
  fossil.key = 27;
  EXPECT_EQ(Run(AutoLogoff), std::nullopt);
  EXPECT_EQ(fossil.Count(0x06), 0);
  EXPECT_EQ(fossil.sent.find("Goodbye"), std::string::npos);
  EXPECT_NE(fossil.sent.find("Remaining:  8\r"), std::string::npos);
  EXPECT_EQ(fossil.sent.find("Remaining:  7"), std::string::npos);
  EXPECT_EQ(LogLines(), "+ User auto-logging off.\n");
}

TEST_F(AutoLogoffTest, CountsDownElevenSecondsThenSaysGoodbye) {
  UseLine(true);
  fossil.hang_up_on_dtr = true;
  EXPECT_EQ(Run(AutoLogoff), std::nullopt);
  const std::string& sent = fossil.sent;
  int64_t prompt = PromptSentAt();
  std::size_t ten = sent.find("Remaining: 10\r");
  std::size_t zero = sent.find("Remaining:  0\r");
  ASSERT_NE(zero, std::string::npos);
  EXPECT_EQ(fossil.stamps[ten] - prompt, 1000);
  EXPECT_EQ(fossil.stamps[zero] - prompt, 11000);
  EXPECT_NE(sent.find("Remaining:  0\r\r\nThanks for using Tessary 1.00r! Goodbye, JOE..."), std::string::npos);
  // The modem hung up on the DTR drop: no "+++" needed.
  EXPECT_EQ(sent.find("+++"), std::string::npos);
  EXPECT_TRUE(fossil.dtr);
}

// Enter asks for the hang-up at once: the line goes, the countdown and the
// goodbye still show on the local screen, and no carrier is missed.
TEST_F(AutoLogoffTest, EnterHangsUpAtOnceAndTheCountGoesOnLocally) {
  UseLine(true);
  fossil.key_at_ms = 100000 + 2500;
  fossil.key = '\r';
  EXPECT_EQ(Run(AutoLogoff), std::nullopt);
  EXPECT_FALSE(fossil.carrier);
  EXPECT_EQ(fossil.sent.find("Remaining:  7"), std::string::npos);
  EXPECT_NE(console.screen.find("Remaining:  0"), std::string::npos) << console.screen;
  EXPECT_NE(console.screen.find("Thanks for using Tessary 1.00r! Goodbye, JOE..."), std::string::npos) << console.screen;
  EXPECT_EQ(LogLines(), "+ User auto-logging off.\n");
}

TEST_F(AutoLogoffTest, ModemThatIgnoresDtrGetsTwelveHangUpAttempts) {
  UseLine(true);
  fossil.hang_up_on_dtr = false;
  EXPECT_EQ(Run(AutoLogoff), std::nullopt);
  std::string attempt = "+++ATH0\r\n", all;
  for (int i = 0; i < 12; ++i) all += attempt;
  const std::string& sent = fossil.sent;
  std::size_t first = sent.find(attempt);
  ASSERT_NE(first, std::string::npos);
  // Comparing the whole tail proves the number of attempts and that nothing follows the last one.
  EXPECT_EQ(sent.substr(first), all);
  EXPECT_EQ(fossil.stamps[first + 1] - fossil.stamps[first], 400);
  EXPECT_EQ(fossil.stamps[first + 2] - fossil.stamps[first + 1], 400);
  EXPECT_EQ(fossil.stamps[first + 3] - fossil.stamps[first + 2], 400);
  EXPECT_TRUE(fossil.dtr);  // dropped for a second, then raised again
}

TEST_F(AutoLogoffTest, AttemptsStopOnceTheCarrierIsGone) {
  UseLine(true);
  fossil.hang_up_on_dtr = false;
  std::size_t goodbye_end = 0;
  // Count the bytes up to the first attempt's "ATH0\r\n", then drop the carrier.
  {
    TimedFossil probe(clock);
    probe.hang_up_on_dtr = false;
    FossilInstall(&probe);
    UseLine(true);
    Run(AutoLogoff);
    goodbye_end = probe.sent.find("ATH0\r\n") + 6;
    // The probe lives only in this block, so the shared driver must be installed again before the
    // probe is destroyed.
    FossilInstall(&fossil);
    UseLine(true);
  }
  // Restarting the clock gives the second run the probe's timing, so the carrier drops exactly on
  // the line feed that ends the first attempt.
  clock.Set(100000, 0);
  fossil.carrier_bytes = static_cast<int>(goodbye_end);
  EXPECT_EQ(Run(AutoLogoff), std::nullopt);
  EXPECT_EQ(fossil.sent.size(), goodbye_end);
}

TEST_F(AutoLogoffTest, LocalCallerOnlyWaitsAndSaysGoodbye) {
  UseLine(false);
  console.Type("\r");
  EXPECT_EQ(Run(AutoLogoff), std::nullopt);
  EXPECT_TRUE(fossil.calls.empty());
  EXPECT_NE(console.screen.find("Remaining:  0\r\nThanks for using Tessary 1.00r! Goodbye, JOE..."), std::string::npos);
  EXPECT_EQ(console.screen.find("ATH0"), std::string::npos);
}

}  // namespace
