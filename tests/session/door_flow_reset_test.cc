// Runs of the door one after another in one process, as the tests make them.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>

#include "platform/console.h"
#include "test_support.h"

namespace {

// A caller who presses D at the menu and Ctrl-K once the scan is reading and
// writing the second area's messages: the run ends inside that area, with its
// message list and the message being packed still held.
class AbortInsideTheSecondArea : public FakeConsole {
 public:
  bool KeyWaiting() override { return TimesShown("RdWr") >= 2 && !keys.empty(); }

 private:
  int TimesShown(const std::string& text) const {
    int n = 0;
    for (std::size_t at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1)) ++n;
    return n;
  }
};

class DoorResetTest : public DoorTest {
 protected:
  struct Outcome {
    int code;
    std::string screen;
    std::string log;
    std::optional<std::string> messages;
  };

  Outcome RunDownload(FakeConsole& caller) {
    caller.screen.clear();
    caller.type_ahead = false;
    caller.Type(aborting_ ? "D\x0b" : "D");
    ConsoleInstall(&caller);
    WriteFile(dir / "tessary.log", "");
    int code = RunDoorWith({"/UJOE", "Joe", "Sample"});
    ConsoleInstall(&console);
    // The heap's free space is the system's, which other programs change.
    std::string log = std::regex_replace(Log(), std::regex("Heap:? [0-9]+"), "Heap");
    return {code, caller.screen, log, ReadFile(dir / "tmp/TMsgs/MESSAGES.DAT")};
  }

  bool aborting_ = false;
};

// The first run of each case ends early and leaves every subsystem's state
// behind: the spinner's step, the exit begun, the packet begun, the join file
// held, and for the abort the area's message list. The second run, on the
// same board, must go exactly as the first went.
TEST_F(DoorResetTest, ASecondRunInOneProcessGoesAsTheFirstWent) {
  WriteFile(dir / "news/comp/foo/1", "Subject: one\n\nFirst.\n");
  WriteFile(dir / "news/comp/foo/2", "Subject: two\n\nSecond.\n");
  struct Case {
    const char* name;
    bool abort;
    const char* ending;
  } cases[] = {
      {"ended by the packer this board lacks", false, "! ! Couldn't execute /c tspack.bat"},
      {"ended by the caller inside an area", true, "User aborted from Tessary."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    aborting_ = c.abort;
    AbortInsideTheSecondArea first_caller, second_caller;
    Outcome first = RunDownload(first_caller);
    ASSERT_NE(first.log.find(c.ending), std::string::npos) << first.log;
    ASSERT_NE(first.screen.find("comp.foo"), std::string::npos) << first.screen;
    Outcome again = RunDownload(second_caller);
    EXPECT_EQ(again.code, first.code);
    EXPECT_EQ(again.screen, first.screen);
    EXPECT_EQ(again.log, first.log);
    EXPECT_EQ(again.messages, first.messages);
  }
}

}  // namespace
