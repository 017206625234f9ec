/*
 * Feeds short article texts to the header reader and checks the reply helpers that work on its
 * result. ParentMessageId picks the ID being answered out of the parsed headers, ReplyReferences
 * joins that ID to the parent's list, and FoldReferences breaks the list into lines.
 */
#include "base/article_headers.h"

#include <gtest/gtest.h>

namespace {

TEST(ArticleHeadersTest, ValuesAreUnfoldedAndTheFirstLineOfANameDecides) {
  // The second Message-ID stands after the empty line, in the body, and must not be read as a
  // header.
  ArticleHeaders h = ReadArticleHeaders(
      "Message-ID: <a@x>\r\nreferences: <1@x>\r\n\t<2@x>\r\nSubject: one\r\nSubject: two\r\n"
      "From: Bob <bob@x>\r\n\r\nMessage-ID: <body@x>\r\n");
  EXPECT_EQ(h.message_id, "<a@x>");
  EXPECT_EQ(h.references, "<1@x> <2@x>");
  EXPECT_EQ(h.subject, "one");
  EXPECT_EQ(h.from, "Bob <bob@x>");
  // The last ID in References is the parent. Without References it comes from In-Reply-To, less
  // the words after it.
  EXPECT_EQ(ParentMessageId(h), "<2@x>");
  EXPECT_EQ(ParentMessageId(ReadArticleHeaders("In-Reply-To: <p@x> (Bob's note)\n")), "<p@x>");
  EXPECT_EQ(ParentMessageId(ReadArticleHeaders("In-Reply-To: no id here\n")), "");
}

TEST(ArticleHeadersTest, AReplysReferencesAreTheParentsAndItsIdCutToTheLineLimit) {
  EXPECT_EQ(ReplyReferences("", "<p@x>"), "<p@x>");
  EXPECT_EQ(ReplyReferences("<1@x>  <2@x>", "<p@x>"), "<1@x> <2@x> <p@x>");
  // A reader's own References may end with the ID answered already.
  EXPECT_EQ(ReplyReferences("<1@x> <p@x>", "<p@x>"), "<1@x> <p@x>");
  EXPECT_EQ(ReplyReferences("<1@x>", ""), "");

  // A long thread: the first ID and the newest stay, the oldest others go.
  std::string thread;
  for (int i = 0; i < 200; ++i) thread += "<" + std::to_string(1000 + i) + "@example.org> ";
  std::string refs = ReplyReferences(thread, "<p@x>");
  // The 12 characters of "References: " share the 998-character line with the list; 200 IDs at 19
  // characters each would take 3800.
  EXPECT_LE(refs.size() + 12, 998u);
  EXPECT_TRUE(refs.starts_with("<1000@example.org> <")) << refs;
  EXPECT_TRUE(refs.ends_with("<1198@example.org> <1199@example.org> <p@x>")) << refs;
  EXPECT_EQ(refs.find("<1001@example.org>"), std::string::npos);
}

TEST(ArticleHeadersTest, ReferencesFoldAtTheBlanksBetweenIds) {
  std::string refs;
  for (int i = 0; i < 6; ++i) refs += "<message" + std::to_string(i) + "@news.example.org> ";
  // With 12 columns used, two 27-character IDs and a blank reach column 67; a third would reach
  // 95, so it goes to the next line.
  std::string folded = FoldReferences(refs, 12);
  EXPECT_EQ(folded,
            "<message0@news.example.org> <message1@news.example.org>\n"
            " <message2@news.example.org> <message3@news.example.org>\n"
            " <message4@news.example.org> <message5@news.example.org>");
}

}  // namespace
