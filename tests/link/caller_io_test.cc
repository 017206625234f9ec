#include <gtest/gtest.h>

#include "base/activity_log.h"
#include "base/door_session.h"
#include "link/caller_io.h"
#include "link/fossil_port.h"
#include "link/link_fixture.h"
#include "link/link_state.h"

namespace {

class CallerIoTest : public LinkTest {};

struct TranslateCase {
  const char* name;
  bool remote;
  std::string text, line, screen;
};

class TranslateTest : public CallerIoTest, public ::testing::WithParamInterface<TranslateCase> {};

TEST_P(TranslateTest, PutTextTranslatesForTheLineAndTheScreen) {
  const TranslateCase& c = GetParam();
  UseLine(c.remote);
  console.cursor_row = console.cursor_column = -1;
  EXPECT_EQ(PutText(c.text), 0);
  EXPECT_EQ(fossil.sent, c.line) << c.remote << " " << c.text;
  EXPECT_EQ(console.screen, c.screen) << c.remote << " " << c.text;
  bool form_feed = c.text == "\f";
  EXPECT_EQ(console.clears, form_feed ? 1 : 0);
  if (form_feed) {
    EXPECT_EQ(console.cursor_row, 0);
    EXPECT_EQ(console.cursor_column, 0);
  }
}

const TranslateCase kTranslateCases[] = {
    {"LF on the line", true, "a\nb", "a\r\nb", "a\r\nb"},
    {"CR on the line", true, "x\r", "x\n\r", "x\n\r"},
    {"LF locally", false, "a\nb", "", "a\nb"},
    {"CR locally", false, "x\r", "", "x\r"},
    {"backspace on the line", true, "\b", "\b \b", "\b \b"},
    {"backspace locally", false, "\b", "", "\b \b"},
    {"form feed", true, "\f", "\f", "\f"},
    {"NUL and a high byte", true, std::string("\0\xE3", 2), std::string("\0\xE3", 2), std::string("\0\xE3", 2)},
    {"nothing", true, "", "", ""},
};

INSTANTIATE_TEST_SUITE_P(CallerIo, TranslateTest, ::testing::ValuesIn(kTranslateCases), ByCaseName());

struct AbortKeyCase {
  const char* name;
  bool remote;
  char key;
  bool aborts;
};

class AbortKeyTest : public CallerIoTest, public ::testing::WithParamInterface<AbortKeyCase> {};

TEST_P(AbortKeyTest, AbortKeysEndTheRunAndOtherKeysAreDropped) {
  const AbortKeyCase& c = GetParam();
  UseLine(c.remote);
  if (c.remote) {
    fossil.Type(std::string(1, c.key));
  } else {
    console.Type(std::string(1, c.key));
  }
  std::optional<int> code = Run([] { PutText("text"); });
  std::string shown = c.remote ? fossil.sent : console.screen;
  if (c.aborts) {
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shown.rfind(c.remote ? "\r\n\r\nAborting Tessary and returning to Waffle." :
                                     "\n\nAborting Tessary and returning to Waffle.", 0), 0u) << shown;
    EXPECT_EQ(shown.find("text"), std::string::npos);
    EXPECT_NE(LogLines().find("User aborted from Tessary.\n+ User returning to Waffle\n"), std::string::npos);
    EXPECT_FALSE(WorkDirsExist());
  } else {
    EXPECT_EQ(code, std::nullopt);
    EXPECT_EQ(shown, "text");
    EXPECT_TRUE(fossil.input.empty() && console.keys.empty());
  }
}

const AbortKeyCase kAbortKeyCases[] = {
    {"Ctrl K on the line", true, '\x0b', true},  {"Ctrl C on the line", true, '\x03', true},
    {"Ctrl K locally", false, '\x0b', true},     {"Ctrl C locally", false, '\x03', true},
    {"another key on the line", true, 'q', false}, {"another key locally", false, 'q', false},
};

INSTANTIATE_TEST_SUITE_P(CallerIo, AbortKeyTest, ::testing::ValuesIn(kAbortKeyCases), ByCaseName());

TEST_F(CallerIoTest, TimeLimitExitIsWrittenOnce) {
  UseLine(true);
  Session.MinutesAllowed = 5;
  clock.Set(100000 + 5 * 60000, 0);
  EXPECT_EQ(Run([] { PutText("never shown"); }), 1);
  std::string sent = fossil.sent;
  EXPECT_EQ(sent.find("never shown"), std::string::npos);
  EXPECT_EQ(sent.find("Time limit exceeded."), 0u);
  EXPECT_EQ(sent.find("Time limit exceeded.", 1), std::string::npos);
  EXPECT_NE(sent.find("Returning to Waffle, please wait...\r\n"), std::string::npos);
  std::string log = LogLines();
  EXPECT_NE(log.find("Time limit exceeded\n+ User returning to Waffle\n+ Mon, 21 Dec 2026"), std::string::npos) << log;
  EXPECT_EQ(log.find("Time limit exceeded", log.find("Time limit exceeded") + 1), std::string::npos);
  EXPECT_FALSE(WorkDirsExist());
}

struct IdleCase {
  const char* name;
  int64_t key_after_ms;  // -1: nobody types
  std::optional<int> exit_code;
};

class IdleKeyTest : public CallerIoTest, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleKeyTest, RemoteKeyWaitEndsAfterMoreThan300IdleSeconds) {
  const IdleCase& c = GetParam();
  UseLine(true);
  clock.Set(100000, 0);
  fossil.key_at_ms = c.key_after_ms < 0 ? -1 : 100000 + c.key_after_ms;
  uint16_t key = 0;
  std::optional<int> code = Run([&] { key = GetKey(); });
  EXPECT_EQ(code, c.exit_code) << c.key_after_ms;
  if (code) {
    EXPECT_EQ(fossil.sent.find("Idle time limit exceeded."), 0u);
    EXPECT_NE(LogLines().find("Idle time limit exceeded\n+ User returning"), std::string::npos);
    EXPECT_LE(clock.Now(), 100000 + 302000);  // seen within a second of the limit, no later
  } else {
    EXPECT_EQ(key, 'x');
  }
}

const IdleCase kIdleCases[] = {
    {"a key at 300 s", 300000, std::nullopt},
    {"a key at 301 s", 301000, 1},
    {"nobody types", -1, 1},
    {"a key at once", 5, std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(CallerIo, IdleKeyTest, ::testing::ValuesIn(kIdleCases), ByCaseName());

TEST_F(CallerIoTest, LocalKeyComesFirstEvenForARemoteCaller) {
  UseLine(true);
  fossil.Type("r");
  console.Type("L");
  EXPECT_EQ(GetKey(), 'L');
  EXPECT_EQ(GetKey(), 'r');
}

TEST_F(CallerIoTest, LocalKeyWaitHasNoLimitButEndsWhenTheKeyboardCloses) {
  UseLine(false);
  Session.MinutesAllowed = 1;
  clock.Set(100000 + 90 * 60000, 0);
  console.Type("a");
  EXPECT_EQ(GetKey(), 'a');
  Session.MinutesAllowed = 60;
  clock.Set(100000, 0);
  EXPECT_EQ(Run([] { GetKey(); }), 1);
  EXPECT_NE(LogLines().find("! Local keyboard closed\n+ User returning to Waffle\n"), std::string::npos);
  EXPECT_FALSE(WorkDirsExist());
}

TEST_F(CallerIoTest, PollKeyGivesWhatIsThereAndSkipsNulBytes) {
  UseLine(true);
  EXPECT_EQ(PollKey(), 0xFFFF);
  fossil.input = {0, 'k'};
  EXPECT_EQ(PollKey(), 'k');
  // An extended local key: the lead byte makes the remote poll look at the
  // line, and the scan code comes with the next poll.
  console.keys = {0, 59};
  EXPECT_EQ(PollKey(), 0xFFFF);
  EXPECT_EQ(PollKey(), 59);
  UseLine(false);
  EXPECT_EQ(PollKey(), 0);
  console.keys = {0, 59};
  EXPECT_EQ(PollKey(), 59);
}

TEST_F(CallerIoTest, CarrierLossEndsTheRunAtTheNextCharacter) {
  UseLine(true);
  fossil.carrier_bytes = 3;
  EXPECT_NE(Run([] { PutText("hello"); }), std::nullopt);
  EXPECT_EQ(fossil.sent, "hel");
  std::string log = LogLines();
  // The message itself begins "! ", and the log line adds its own.
  EXPECT_NE(log.find("! ! Lost carrier\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("returning to Waffle"), std::string::npos);
  EXPECT_TRUE(WorkDirsExist());
  for (auto& step : std::vector<std::function<void()>>{[] { GetKey(); }, [] { PollKey(); }}) {
    EXPECT_NE(Run(step), std::nullopt);
  }
}

struct FullLineCase {
  const char* name;
  int16_t minutes_allowed;
  int64_t online_ms;      // when the text is sent
  int64_t take_every_ms;  // how often the full line takes a byte; 0: never
  int64_t ends_by_ms;     // online time by which the door stops waiting for the line
  const char* log_line;   // how the run ends
};

class FullLineTest : public CallerIoTest, public ::testing::WithParamInterface<FullLineCase> {};

// A caller who reads nothing (or a byte now and then) cannot hold the door:
// the wait for room on the line ends the call as a lost carrier once the line
// has taken nothing for a minute, or for what is left of the caller's time;
// one who reads a byte every few seconds is stopped by the time limit.
TEST_P(FullLineTest, AFullOrCrawlingLineEndsTheCallWithinTheTimeLeft) {
  const FullLineCase& c = GetParam();
  UseLine(true);
  Session.MinutesAllowed = c.minutes_allowed;
  Session.StartClock = static_cast<int32_t>(clock.Now() - c.online_ms);
  fossil.line_full = true;
  fossil.take_every_ms = c.take_every_ms;
  // Longer than the line takes before the time is up, at any of the rows' paces.
  const std::string text(100, 'x');
  EXPECT_NE(Run([&text] { PutText(text); }), std::nullopt);
  // The door stops waiting when it gives up the text: at its parting message
  // on the line, or at the end of the run when nothing more went out.
  std::size_t text_taken = fossil.sent.find_first_not_of('x');
  if (text_taken == std::string::npos) text_taken = fossil.sent.size();
  ASSERT_EQ(fossil.stamps.size(), fossil.sent.size());
  int64_t stopped = text_taken < fossil.sent.size() ? fossil.stamps[text_taken] : clock.Now();
  int64_t online = stopped - Session.StartClock;
  EXPECT_LE(online, c.ends_by_ms);
  EXPECT_GE(online, c.online_ms + 1000);
  EXPECT_NE(LogLines().find(std::string(c.log_line) + "\n"), std::string::npos) << LogLines();
  EXPECT_LT(text_taken, text.size());
  if (c.take_every_ms == 0) {
    EXPECT_EQ(fossil.sent, "");
  } else {
    EXPECT_EQ(fossil.sent.substr(text_taken).rfind("Time limit exceeded.", 0), 0u) << fossil.sent.substr(text_taken);
  }
}

const FullLineCase kFullLineCases[] = {
    {"an hour left: a minute without a byte taken", 60, 0, 0, 61000, "! ! Lost carrier"},
    {"20 s left and nothing taken: the stall bound cut to the time left", 2, 100000, 0, 124000, "! ! Lost carrier"},
    // The parting message's first byte goes at the line's next turn after 120 s.
    {"20 s left and a byte taken every 2 s: the time limit", 2, 100000, 2000, 122000, "Time limit exceeded"},
    {"1 s left: the least wait", 1, 59000, 0, 66000, "! ! Lost carrier"},
};

INSTANTIATE_TEST_SUITE_P(CallerIo, FullLineTest, ::testing::ValuesIn(kFullLineCases), ByCaseName());

TEST_F(CallerIoTest, SpinnerCyclesThroughFourSteps) {
  UseLine(false);
  for (int i = 0; i < 5; ++i) ShowSpinner();
  PutText("");
  EXPECT_EQ(console.screen, "\b \b/\b \b-\b \b\\\b \b|\b \b/");
}

// Spinner steps come a few microseconds apart while areas are scanned: they
// go out together with the next text, or once the first of them has waited
// 50 ms, in their order and unchanged, on the line and the screen alike.
TEST_F(CallerIoTest, SpinnerStepsGoOutWithTheNextTextOrAfterFiftyMilliseconds) {
  UseLine(true);
  clock.Set(100000, 0);
  ShowSpinner();
  ShowSpinner();
  EXPECT_EQ(fossil.sent, "");
  PutText("a\n");
  EXPECT_EQ(fossil.sent, "\b \b/\b \b-a\r\n");
  ShowSpinner();
  clock.Set(100049, 0);
  ShowSpinner();
  EXPECT_EQ(fossil.sent, "\b \b/\b \b-a\r\n");
  clock.Set(100050, 0);
  ShowSpinner();
  EXPECT_EQ(fossil.sent, "\b \b/\b \b-a\r\n\b \b\\\b \b|\b \b/");
  EXPECT_EQ(console.screen, fossil.sent);
}

// A fatal ending shows what was held before its own line.
TEST_F(CallerIoTest, HeldSpinnerStepsGoOutBeforeAFatalEnding) {
  UseLine(true);
  clock.Set(100000, 0);
  ShowSpinner();
  EXPECT_NE(Run([] { Fatal("! Disk trouble"); }), std::nullopt);
  EXPECT_EQ(fossil.sent, "\b \b/");
  EXPECT_EQ(console.screen, "\b \b/");
}

// The abort key is looked for once for each block of held spinner steps: a key
// typed while steps are held ends the run at the first step after the block
// has gone out, the caller having seen every step shown before it.
TEST_F(CallerIoTest, AnAbortKeyDuringSpinnerStepsEndsTheRunAfterTheirBlock) {
  for (bool remote : {true, false}) {
    SCOPED_TRACE(remote ? "remote" : "local");
    Link = LinkState{};
    UseLine(remote);
    fossil.sent.clear();
    console.screen.clear();
    clock.Set(100000, 0);
    std::optional<int> code = Run([&] {
      ShowSpinner();
      if (remote) {
        fossil.Type("\x0b");
      } else {
        console.Type("\x0b");
      }
      ShowSpinner();
      clock.Set(100050, 0);
      ShowSpinner();
    });
    ASSERT_EQ(code, std::nullopt);
    code = Run([] { ShowSpinner(); });
    EXPECT_EQ(code, 0);
    std::string shown = remote ? fossil.sent : console.screen;
    std::string steps = "\b \b/\b \b-\b \b\\";
    EXPECT_EQ(shown.substr(0, steps.size()), steps);
    EXPECT_NE(shown.find("Aborting Tessary and returning to Waffle.", steps.size()), std::string::npos) << shown;
    EXPECT_EQ(shown.find("|"), std::string::npos) << shown;
  }
}

}  // namespace

namespace {

// While the scan table is drawn, its pieces wait for the end of their line
// (or 50 ms after the first of them), and go out unchanged and in order.
TEST_F(CallerIoTest, TableLinesGoOutWhenTheyEnd) {
  UseLine(true);
  clock.Set(100000, 0);
  HoldOutputToLineEnds(true);
  PutChar(13);
  PutText("[    1]  comp.foo");
  ShowSpinner();
  PutText("\b");
  EXPECT_EQ(fossil.sent, "");
  PutText("3\n");
  EXPECT_EQ(fossil.sent, "\r[    1]  comp.foo\b \b/\b \b3\r\n");
  PutText("[    2]");
  clock.Set(100050, 0);
  PutText(" misc");
  EXPECT_EQ(fossil.sent, "\r[    1]  comp.foo\b \b/\b \b3\r\n[    2] misc");
  PutText("Scan  ");
  HoldOutputToLineEnds(false);
  EXPECT_EQ(fossil.sent, "\r[    1]  comp.foo\b \b/\b \b3\r\n[    2] miscScan  ");
  PutText("x");
  EXPECT_EQ(fossil.sent, "\r[    1]  comp.foo\b \b/\b \b3\r\n[    2] miscScan  x");
  EXPECT_EQ(console.screen, fossil.sent);
}

// Every held piece still looks for the abort key: the run ends at the next
// piece, after what was held, and the parting text reaches the caller.
TEST_F(CallerIoTest, AnAbortKeyWhileATableLineIsHeldEndsTheRunAtTheNextPiece) {
  UseLine(true);
  clock.Set(100000, 0);
  HoldOutputToLineEnds(true);
  std::optional<int> code = Run([&] {
    PutText("[    1]  comp.foo");
    fossil.Type("\x0b");
    PutText("RdWr  ");
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(fossil.sent.substr(0, 17), "[    1]  comp.foo");
  EXPECT_NE(fossil.sent.find("Aborting Tessary and returning to Waffle."), std::string::npos) << fossil.sent;
  EXPECT_EQ(fossil.sent.find("RdWr"), std::string::npos) << fossil.sent;
}

}  // namespace
