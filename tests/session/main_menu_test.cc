#include <gtest/gtest.h>

#include "base/door_session.h"
#include "link/link_fixture.h"
#include "platform/dos_file.h"
#include "session/main_menu.h"
#include "support/menu_prompt.h"

namespace {

// Keys come only to a waiting read: type-ahead would be eaten by the abort
// check of the output before it.
class KeysAtPrompt : public FakeConsole {
 public:
  bool KeyWaiting() override { return false; }
};

class MainMenuTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    ConsoleInstall(&keyboard);
  }
  KeysAtPrompt keyboard;
  KeysAtPrompt& console = keyboard;
};

constexpr char kPrompt[] = "[more (Y/n)?]";
const std::string kErase = [] {
  std::string s;
  for (int i = 0; i < 17; ++i) s += "\b \b";
  return s;
}();

std::string Lines(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += "line " + std::to_string(i) + "\n";
  return out;
}

struct KindCase {
  const char* name;
  std::string keys;
  int mode;
  std::string echo, log;
};

class DownloadKindTest : public MainMenuTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(DownloadKindTest, KeysChooseTheDownloadKind) {
  const KindCase& c = GetParam();
  console.Type(c.keys);
  Session.PacketMode = 9;
  UseLine(false);
  EXPECT_EQ(Run(MainMenu), std::nullopt);
  EXPECT_EQ(Session.PacketMode, c.mode);
  EXPECT_EQ(LogLines().find(c.log + "\n"), 0u) << LogLines();
  std::string tail = kMenuPrompt + c.echo;
  EXPECT_EQ(console.screen.substr(console.screen.size() - tail.size()), tail);
  // A key that is no command redraws without echo.
  std::size_t screens = 0;
  for (std::size_t at = 0; (at = console.screen.find('\f', at)) != std::string::npos; ++at) ++screens;
  EXPECT_EQ(screens, c.keys.size());
  EXPECT_EQ(console.screen.find("-> X"), std::string::npos);
}

const KindCase kKindCases[] = {
    {"D", "D", 0, "D\n", "+ QWK mail download"},
    {"d in lower case", "d", 0, "D\n", "+ QWK mail download"},
    {"Enter", "\r", 0, "D\n", "+ QWK mail download"},
    {"t", "t", 1, "T\n", "+ Text mail download"},
    {"R", "R", 2, "R\n", "+ Rnews mail download"},
    {"keys that are no command first", "x7t", 1, "T\n", "+ Text mail download"},
};

INSTANTIATE_TEST_SUITE_P(MainMenu, DownloadKindTest, ::testing::ValuesIn(kKindCases), ByCaseName());

TEST_F(MainMenuTest, ScreenShowsBudgetAndKillWording) {
  Session.MaxMsgsTotal = 480;
  console.Type("kkd");
  UseLine(false);
  Run(MainMenu);
  EXPECT_EQ(Session.KillEmail, 0);
  const std::string& s = console.screen;
  EXPECT_EQ(s.rfind("\f\nWelcome to Tessary 1.00r, JOE.\n\nPacking : 480 messages\nDeleting: Email WILL NOT be deleted\n"
                    "\nCommands: [D]ownload QWK Mail\n          [T]ext Download\n          [R]news Download\n"
                    "          [U]pload Replies\n       Do [K]ill Email After Download\n          [Q]uit to Waffle\n"
                    "          [H]elp\n\n(60 min. left) " + std::string(kMenuPrompt) + "\f", 0), 0u) << s;
  std::size_t second = s.find('\f', 1);
  std::size_t third = s.find('\f', second + 1);
  std::string killing = s.substr(second, third - second);
  EXPECT_NE(killing.find("Deleting: Email WILL be deleted\n"), std::string::npos);
  EXPECT_NE(killing.find("\n    Don't [K]ill Email After Download\n"), std::string::npos);
  EXPECT_NE(s.substr(third).find("       Do [K]ill"), std::string::npos);
}

TEST_F(MainMenuTest, QuitAndUploadAndHelpAreHandledInTheMenu) {
  console.Type("uhq");
  UseLine(false);
  EXPECT_EQ(Run(MainMenu), 0);
  // A local caller with no reply waiting in the holding directory.
  EXPECT_EQ(LogLines().find("+ Reply upload\n! Couldn't find reply file (on local)\n+ Help requested\n"
                            "+ Quit requested\n+ User returning to Waffle\n"),
            0u)
      << LogLines() << console.screen;
  EXPECT_NE(console.screen.find("-> Q\n\n\nReturning to Waffle, please wait...\n"), std::string::npos);
  EXPECT_FALSE(WorkDirsExist());
}

struct PagerCase {
  const char* name;
  int lines;
  std::string keys, shown;  ///< "@" in shown stands for the prompt and its erasure
};

class PagerTest : public MainMenuTest, public ::testing::WithParamInterface<PagerCase> {};

TEST_P(PagerTest, PagerPromptsBeforeEvery23rdLineAndAtTheEnd) {
  const PagerCase& c = GetParam();
  std::string shown;
  for (char ch : c.shown) shown += ch == '@' ? kPrompt + kErase : std::string(1, ch);
  WriteFile(dir / "help.txt", Lines(1, c.lines));
  console.Type(c.keys);
  UseLine(false);
  EXPECT_EQ(PageHelpFile(dir / "help.txt"), 0);
  EXPECT_EQ(console.screen, shown) << c.lines << " " << c.keys;
  EXPECT_TRUE(console.keys.empty());
  EXPECT_EQ(DosOpenCount(), 0);
}

const PagerCase kPagerCases[] = {
    {"22 lines", 22, "yy", Lines(1, 22) + "@@"},
    {"23 lines", 23, "\r ", Lines(1, 22) + "@" + Lines(23, 23) + "@"},
    {"50 lines", 50, "yyy", Lines(1, 22) + "@" + Lines(23, 45) + "@" + Lines(46, 50) + "@"},
    {"n stops at once", 50, "n", Lines(1, 22) + "@"},
    {"N stops later", 50, "yN", Lines(1, 22) + "@" + Lines(23, 45) + "@"},
    {"no lines", 0, "y", "@"},
};

INSTANTIATE_TEST_SUITE_P(MainMenu, PagerTest, ::testing::ValuesIn(kPagerCases), ByCaseName());

TEST_F(MainMenuTest, PagerCutsLongLinesAndShowsNothingForAMissingFile) {
  WriteFile(dir / "help.txt", std::string(130, 'a') + "\n");
  console.Type("y");
  UseLine(false);
  EXPECT_EQ(PageHelpFile(dir / "help.txt"), 0);
  EXPECT_EQ(console.screen, std::string(130, 'a') + "\n" + kPrompt + kErase);
  console.screen.clear();
  EXPECT_NE(PageHelpFile(dir / "missing.txt"), 0);
  EXPECT_EQ(console.screen, "");
}

}  // namespace
