// A real QWK reader (MultiMail, driven in tmux) opens a packet the door made
// from today's news: it must show the letters and the whole subject.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_fixture.h"

namespace {

const std::vector<std::string> kLocal = {"/UJOE", "/BLOCAL", "Joe", "Caller"};

bool OnPath(const std::string& program) {
  return RunProgram({"/bin/sh", "-c", "command -v " + program}, "/", {"PATH=/usr/bin:/bin"}, "", 5).exit_code == 0;
}

class QwkReaderTest : public EndToEndTest {
 protected:
  void TearDown() override {
    if (!socket.empty()) Tmux({"kill-server"});
    EndToEndTest::TearDown();
  }
  ProcessResult Tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"/usr/bin/env", "tmux", "-S", socket});
    return RunProgram(args, dir.path(), {"PATH=/usr/bin:/bin", "HOME=" + (dir / "reader"), "LANG=C.UTF-8", "TERM=xterm"},
                      "", 10);
  }
  std::string Screen() { return Tmux({"capture-pane", "-p", "-t", "mm"}).out; }
  /// The screen once it shows text, or as last seen after that many seconds
  /// (a loaded machine draws MultiMail's screens slowly).
  std::string WaitFor(const std::string& text, int seconds = 30) {
    std::string screen;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (true) {
      screen = Screen();
      if (screen.find(text) != std::string::npos || std::chrono::steady_clock::now() > deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return screen;
  }
  /// True once the file exists and its size has stayed the same for a while
  /// (the reader's archiver has finished writing it); false after 30 seconds.
  static bool WaitForWholeFile(const std::string& path) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::error_code ec;
    std::uintmax_t last = static_cast<std::uintmax_t>(-1);
    int steady = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      std::uintmax_t size = std::filesystem::file_size(path, ec);
      if (ec) {
        steady = 0;
      } else if (size == last && ++steady >= 3) {
        return true;
      } else if (size != last) {
        steady = 0;
      }
      last = ec ? static_cast<std::uintmax_t>(-1) : size;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    return false;
  }
  void Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args{"send-keys", "-t", "mm"};
    args.insert(args.end(), keys.begin(), keys.end());
    Tmux(args);
  }

  std::string socket;
};

TEST_F(QwkReaderTest, MultiMailShowsTheLettersAndTheWholeSubject) {
  // MultiMail writes Latin-1 to a Unix terminal; luit turns it into the UTF-8
  // that tmux reads.
  for (const char* program : {"mm", "tmux", "luit", "unzip"}) {
    if (!OnPath(program)) GTEST_SKIP() << program << " is not installed: run scripts/need.sh as root (multimail, tmux, luit)";
  }
  WriteConfig("PacketCharset=CP437\nLongHeaders=Yes\n");
  WriteFile(dir / "news/comp/foo/4", ReadFile(std::string(TESSARY_SOURCE_DIR) + "/tests/qwk/messages/utf8_article").value());
  ProcessResult run = RunLocal(kLocal, "DY");
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err << LogLines();

  socket = dir / "tmux.sock";
  WriteFile(dir / "reader/.keep", "");
  ProcessResult started =
      Tmux({"new-session", "-d", "-s", "mm", "-x", "120", "-y", "40",
            "luit -encoding ISO-8859-1 -- mm -Charset Latin-1 " + (dir / "hold/TESTBBS.QWK")});
  ASSERT_EQ(started.exit_code, 0) << started.err;
  // The first start writes the reader's settings file and asks about it.
  std::string screen = WaitFor("Edit .mmailrc now?");
  Keys({"n", "Enter"});
  screen = WaitFor("Type: QWKE");
  ASSERT_NE(screen.find("Type: QWKE"), std::string::npos) << screen;
  Keys({"Home", "+", "+", "Enter"});  // past the replies and the email to comp.foo
  screen = WaitFor("Unread in foo");
  EXPECT_NE(screen.find("RENÉE FRANÇOIS-DUPONT <R   ALL                       Café au lait - a very lon"),
            std::string::npos)
      << screen;
  Keys({"Home", "Enter"});
  screen = WaitFor("Subj:");
  EXPECT_NE(screen.find("From: Renée François-Dupont <renee.francois-dupont@example.org>"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Subj: Café au lait - a very long subject line\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Le café \"au lait\" - 3,50 EUR - c'est très bien...\nSeñor Ono prefers o and l.\n"),
            std::string::npos)
      << screen;
}

// Plain QWK: the reader leaves and joins areas by control messages; QWKE
// (LongHeaders=Yes, the packet's TOREADER.EXT naming the joined areas): by
// the AREA lines of its TODOOR.EXT.
struct AreaChangeCase {
  const char* name;
  const char* config;
  const char* list_title;  // what the reader calls the list of the caller's areas
  const char* source;      // how the log names what asked for the changes
};

class AreaChangeTest : public QwkReaderTest, public ::testing::WithParamInterface<AreaChangeCase> {};

TEST_P(AreaChangeTest, AreasLeftAndJoinedInMultiMailChangeTheJoinFile) {
  for (const char* program : {"mm", "tmux", "luit", "unzip", "zip"}) {
    if (!OnPath(program)) GTEST_SKIP() << program << " is not installed: run scripts/need.sh as root (multimail, tmux, luit)";
  }
  WriteFile(dir / "waffle/system/forums",
            "DEFAULT /dir=" + dir.path() + "/news\ncomp.foo\nlocal.chat /qn=chat\nmisc.new /qn=new\n");
  WriteConfig(GetParam().config);  // no bulletins: the reader would show them first
  for (const char* n : {"5", "6"}) WriteFile(dir / ("news/misc/new/" + std::string(n)), "Subject: new\n\nNew.\n");
  ProcessResult run = RunLocal(kLocal, "DY");
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err << LogLines();

  socket = dir / "tmux.sock";
  WriteFile(dir / "reader/.keep", "");
  ProcessResult started = Tmux({"new-session", "-d", "-s", "mm", "-x", "120", "-y", "40",
                                "luit -encoding ISO-8859-1 -- mm -Charset Latin-1 " + (dir / "hold/TESTBBS.QWK")});
  ASSERT_EQ(started.exit_code, 0) << started.err;
  WaitFor("Edit .mmailrc now?");
  Keys({"n", "Enter"});
  std::string screen = WaitFor(GetParam().list_title);
  ASSERT_NE(screen.find(GetParam().list_title), std::string::npos) << screen;
  Keys({"Home", "+", "+", "+", "U"});  // past the replies, email and comp.foo: leave chat
  screen = WaitFor("-     2  chat");
  ASSERT_NE(screen.find("-     2  chat"), std::string::npos) << screen;
  // Every area, the ones not joined too: L goes through the reader's lists
  // (a QWKE packet has one more, of the areas subscribed).
  for (int i = 0; i < 3 && screen.find("All Areas") == std::string::npos; ++i) {
    Keys({"L"});
    screen = WaitFor("All Areas", 5);  // or another list: L again
  }
  Keys({"End", "S"});  // join misc.new, the last
  screen = WaitFor("+     3  new");
  ASSERT_NE(screen.find("+     3  new"), std::string::npos) << screen;
  Keys({"!"});  // the reply packet, with the two control messages
  const std::string reply = dir / "reader/mmail/up/testbbs.rep";
  ASSERT_TRUE(WaitForWholeFile(reply)) << Screen();
  RunProgram({"/bin/cp", reply, dir / "hold/testbbs.rep"}, dir.path(), {}, "", 5);

  run = RunLocal(kLocal, "uq");
  ASSERT_EQ(run.exit_code, 0) << run.out << LogLines();
  EXPECT_NE(run.out.find("Left local.chat.\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Joined misc.new; your next download starts with its new messages.\n"), std::string::npos)
      << run.out;
  // The download moved comp.foo to 3; misc.new starts after its highest message.
  EXPECT_EQ(Join(), "comp.foo 3\nmisc.new 6\n");
  EXPECT_NE(LogLines().find(std::string("+ Left local.chat (DROP ") + GetParam().source + ")"), std::string::npos)
      << LogLines();
}

const AreaChangeCase kAreaChangeCases[] = {
    {"control messages", "", "Active Areas", "from the reader"},
    {"reader changes file", "LongHeaders=Yes\n", "Subscribed Areas", "from TODOOR.EXT"}};
INSTANTIATE_TEST_SUITE_P(QwkReader, AreaChangeTest, ::testing::ValuesIn(kAreaChangeCases),
                         ByCaseName());

// A thread both ways: the packet's reference field leads MultiMail from a
// reply to its original, and MultiMail's reply to an article goes out with
// References ending in that article's Message-ID.
TEST_F(QwkReaderTest, ARepliesThreadSurvivesTheRoundTripThroughMultiMail) {
  for (const char* program : {"mm", "tmux", "luit", "unzip", "zip"}) {
    if (!OnPath(program)) GTEST_SKIP() << program << " is not installed: run scripts/need.sh as root (multimail, tmux, luit)";
  }
  WriteConfig("HandOff=Unix\n");
  AddRecordingHandOffs();
  board.WriteJoin("comp.foo 3\nlocal.chat 2\n");  // the two articles below are all that is new
  WriteFile(dir / "news/comp/foo/4",
            "Path: news!alice\nFrom: alice@example.org (Alice)\nNewsgroups: comp.foo\nSubject: Kettles\n"
            "Message-ID: <kettles1@example.org>\nReferences: <start@example.org>\n\nWhich kettle?\n");
  WriteFile(dir / "news/comp/foo/5",
            "Path: news!bob\nFrom: bob@example.org (Bob)\nNewsgroups: comp.foo\nSubject: Re: Kettles\n"
            "Message-ID: <kettles2@example.org>\nReferences: <start@example.org> <kettles1@example.org>\n\n"
            "The blue one.\n");
  ProcessResult run = RunLocal(kLocal, "DY");
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err << LogLines();
  std::string packet = Unzip(dir / "hold/TESTBBS.QWK", "unpacked");
  std::string messages = ReadFile(packet + "/MESSAGES.DAT").value_or("");
  // Message 5 answers message 4, packed before it in the same area; the
  // others answer nothing in the packet.
  std::map<std::string, std::string> references;
  for (std::size_t at = 128; at + 128 <= messages.size();) {
    references[messages.substr(at + 1, 7)] = messages.substr(at + 108, 8);
    at += 128 * static_cast<std::size_t>(std::max(1, std::atoi(messages.substr(at + 116, 6).c_str())));
  }
  EXPECT_EQ(references["5      "], "4       ");
  EXPECT_EQ(references["4      "], "        ");

  // The reader's editor: the reply's text is written at its end, and the
  // file dated ahead, as the reader takes a file of the same second for one
  // left unchanged.
  WriteScript(dir / "editor",
              "printf 'A kettle reply.\\n' >> \"$1\"\ntouch -d @$(( $(date +%s) + 2 )) \"$1\"\n");
  socket = dir / "tmux.sock";
  WriteFile(dir / "reader/.keep", "");
  ProcessResult started = Tmux({"new-session", "-d", "-s", "mm", "-x", "120", "-y", "40",
                                "EDITOR=" + (dir / "editor") + " luit -encoding ISO-8859-1 -- mm -Charset Latin-1 " +
                                    (dir / "hold/TESTBBS.QWK")});
  ASSERT_EQ(started.exit_code, 0) << started.err;
  WaitFor("Edit .mmailrc now?");
  Keys({"n", "Enter"});
  std::string screen = WaitFor("Active Areas");
  ASSERT_NE(screen.find("Active Areas"), std::string::npos) << screen;
  Keys({"Home", "+", "+", "Enter"});  // past the replies and the email to comp.foo
  screen = WaitFor("Unread in foo");
  ASSERT_NE(screen.find("Kettles"), std::string::npos) << screen;
  Keys({"Home", "Enter"});
  screen = WaitFor("Which kettle?");
  ASSERT_NE(screen.find("Which kettle?"), std::string::npos) << screen;
  Keys({"R"});
  screen = WaitFor("Reply goes to area:");
  Keys({"Enter"});
  screen = WaitFor("Subj: Re: Kettles");
  Keys({"Enter"});  // the subject as offered
  WaitFor("Make letter private?");
  Keys({"Enter"});  // no; then the editor
  WaitFor("Taglines");
  Keys({"Escape"});  // no tagline
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Keys({"!"});  // the reply packet
  WaitFor("overwrite the existing reply packet");
  Keys({"Enter"});
  const std::string reply = dir / "reader/mmail/up/testbbs.rep";
  ASSERT_TRUE(WaitForWholeFile(reply)) << Screen();
  RunProgram({"/bin/cp", reply, dir / "hold/testbbs.rep"}, dir.path(), {}, "", 5);

  run = RunLocal(kLocal, "uq");
  ASSERT_EQ(run.exit_code, 0) << run.out << LogLines();
  std::string handed = Recorded();
  EXPECT_NE(handed.find("== rnews"), std::string::npos) << handed << run.out << LogLines();
  EXPECT_NE(handed.find("\nReferences: <start@example.org> <kettles1@example.org>\n"), std::string::npos) << handed;
  EXPECT_NE(handed.find("A kettle reply."), std::string::npos) << handed;
}

}  // namespace
