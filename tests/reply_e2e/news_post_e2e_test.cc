// With NewsServer set, news replies are POSTed to the server over one
// connection for the upload, and its answer is each reply's outcome; mail
// still goes to the mail program.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/door_session.h"
#include "source/scripted_news_server.h"
#include "platform/dos_dir.h"
#include "reply/kept_replies.h"
#include "reply_e2e/reply_e2e_fixture.h"
#include "support/board_builder.h"
#include "support/reply_blocks.h"
#include "source/news_source.h"

namespace {

class NewsPostE2eTest : public ReplyE2eTest {
 protected:
  void SetUp() override {
    ReplyE2eTest::SetUp();
    Session.BoardDomain = "tessary.test";
    WriteScanList({{0, "Email Messages"}, {3, "tessary.test"}, {5, "tessary.other"}});
  }

  // Takes the port from a running server, so the server has to exist before this call and outlive
  // the import.
  void PointAt(const ScriptedNewsServer& server) {
    Session.NewsServer = "nntp://127.0.0.1:" + std::to_string(server.Port());
  }

  // Two news replies and a mail reply, as the caller's reader sends them.
  void UploadThree() {
    // Byte E3 ends a line of packet text. The second line begins with a dot, which NNTP doubles in
    // transit because a lone dot ends an article; it must still arrive as ".dot line".
    UploadPacket({{"TESTBBS.MSG", FirstBlock("TESTBBS") + News("3", "First post", "One.\xE3" ".dot line\xE3") +
                                      News("5", "Second post", "Two.\xE3") +
                                      Mail('*', "To: bob@example.com\xE3Mail text.\xE3")}});
  }
};

TEST_F(NewsPostE2eTest, NewsRepliesArePostedOverOneConnectionAndMailGoesToTheMailProgram) {
  ScriptedNewsServer server(ScriptedNewsOptions{});
  PointAt(server);
  UploadThree();
  ASSERT_TRUE(ImportPacket());
  CloseNewsConnection();
  std::vector<std::string> posted = server.Posted();
  ASSERT_EQ(posted.size(), 2u) << Log();
  EXPECT_NE(posted[0].find("\nNewsgroups: tessary.test\n"), std::string::npos) << posted[0];
  EXPECT_NE(posted[0].find("\nSubject: First post\n"), std::string::npos);
  EXPECT_NE(posted[0].find("\n\nOne.\n.dot line\n"), std::string::npos) << posted[0];
  EXPECT_NE(posted[0].find("\nMessage-ID: <"), std::string::npos);
  EXPECT_NE(posted[1].find("\nNewsgroups: tessary.other\n"), std::string::npos);
  // Two posts and one connection: the second reply reuses what the first one opened.
  EXPECT_EQ(server.Connections(), 1);
  std::vector<HandOff> runs = HandOffs();
  // Just the mail reply was handed to a program; a news reply run through rnews would make this
  // more than one.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].program, "rmail");
  EXPECT_NE(Log().find("+ News server took <"), std::string::npos) << Log();
}

// The server's answer to a post, what the door makes of it.
struct PostCase {
  const char* name;
  std::string refusal;  // the text after 441
  bool kept;            // kept for the sysop (false: counted as posted)
};

// Without this, GoogleTest would print a failing case as raw bytes.
void PrintTo(const PostCase& c, std::ostream* os) { *os << c.name; }

class NewsRefusalTest : public NewsPostE2eTest, public ::testing::WithParamInterface<PostCase> {};

TEST_P(NewsRefusalTest, TheServersAnswerDecidesEachReply) {
  ScriptedNewsOptions options;
  // The server puts 441 in front of this text, so the duplicate case is answered "441 435
  // Duplicate".
  options.refuse_posts = GetParam().refusal;
  ScriptedNewsServer server(options);
  PointAt(server);
  UploadThree();
  ASSERT_TRUE(ImportPacket());
  CloseNewsConnection();
  const bool kept = GetParam().kept;
  std::vector<std::string> kept_files = ListDir(DosResolvePath(RefusedReplyDir()));
  // Both news replies get the same answer, so either both are kept or neither is; the mail reply
  // never counts here.
  EXPECT_EQ(kept_files.size(), kept ? 2u : 0u) << Log();
  if (kept) {
    EXPECT_NE(Log().find("News server did not take <"), std::string::npos) << Log();
    EXPECT_NE(Log().find("441 " + GetParam().refusal), std::string::npos) << Log();
    EXPECT_NE(console.screen.find("The news server did not take this message (441 " + GetParam().refusal + ")"),
              std::string::npos)
        << console.screen;
  } else {
    EXPECT_NE(Log().find("+ News server had <"), std::string::npos) << Log();
  }
}

// A duplicate means the server already holds the article, so keeping the reply would invite a
// second posting.
const PostCase kPostCases[] = {
    {"duplicate Message-ID", "435 Duplicate", false},
    {"posting refused", "Posting to this group is not allowed", true},
};
INSTANTIATE_TEST_SUITE_P(News, NewsRefusalTest, ::testing::ValuesIn(kPostCases), ByCaseName());

TEST_F(NewsPostE2eTest, AReplysParentIsReadFromTheNewsServerForItsReferences) {
  ScriptedNewsOptions options;
  // The expected References line is the parent's own References followed by its Message-ID:
  // "<root@x>" and "<parent@x>" give "<root@x> <parent@x>".
  options.groups["tessary.test"][42] = "From: ann@x\nMessage-ID: <parent@x>\nReferences: <root@x>\nSubject: s\n\nHi\n";
  ScriptedNewsServer server(options);
  PointAt(server);
  // The area's messages are on the server.
  DosClose(Session.ScanListStream);
  Session.ScanListStream = DosOpen(dir / "tmp/TESSARY.SCN", "wb+");
  WriteScanRecords(Session.ScanListStream, {{0, "Email Messages"}, {3, "tessary.test"}}, "nntp:");
  QwkHeader answer = ReplyHeaderFields(' ', "3", "ALL", "Re: s", "");
  // Matches the article number 42 under which the server holds the parent.
  answer.reference_number = "42";
  UploadPacket({{"TESTBBS.MSG", FirstBlock("TESTBBS") + Reply(answer, "Agreed.\xE3")}});
  ASSERT_TRUE(ImportPacket());
  CloseNewsConnection();
  std::vector<std::string> posted = server.Posted();
  ASSERT_EQ(posted.size(), 1u) << Log();
  EXPECT_NE(posted[0].find("\nReferences: <root@x> <parent@x>\n"), std::string::npos) << posted[0];
}

TEST_F(NewsPostE2eTest, AServerThatIsDownKeepsEveryNewsReply) {
  // Nothing listens on this port, so the connection is refused at once.
  Session.NewsServer = "nntp://127.0.0.1:" + std::to_string(ClosedLoopbackPort());
  UploadThree();
  ASSERT_TRUE(ImportPacket());
  EXPECT_EQ(ListDir(DosResolvePath(RefusedReplyDir())).size(), 2u) << Log();
  EXPECT_NE(Log().find("Connection refused"), std::string::npos) << Log();
  // The mail reply goes out even though both news replies were kept.
  EXPECT_EQ(HandOffs().size(), 1u);
}

}  // namespace
