/*
 * Appends messages to a single download file, as text blocks or as an rnews batch, and compares
 * the bytes read back. A test enters an area, writes message files and calls Take for them, which
 * raises the Tally and names the message before appending it. Download then closes the streams and
 * reads the file. Failures are provoked inside Run, which catches the end of the run so that the
 * log can be checked.
 */
#include "qwk/plain_download.h"

#include "qwk_fixture.h"

namespace {

class PlainDownloadTest : public QwkTest {
 protected:
  void Take(const std::string& name) {
    Session.Area.Tally += 1;
    Session.MessageName = name;
    AppendPlainMessage(form);
  }
  // The streams are closed before reading, so that nothing written is still in a buffer. The file
  // is named after the BBSid the fixture sets.
  std::string Download() {
    CloseAllStreams();
    return Packet("tstBbs.TXT");
  }
  PlainForm form = PlainForm::kText;
};

const std::string kRule(75, '-');

TEST_F(PlainDownloadTest, TextBlocksOfAllAreasInOneFile) {
  EnterArea(0, "Email");
  PutMessage("3", "Hi\r\n\x1A");
  Take("3");
  EnterArea(1, "foo", -1);
  // With the Tally at -1 and no message taken, this call must leave nothing in the file.
  AppendPlainMessage(form);
  EnterArea(2, "bar");
  PutMessage("12", "");
  Take("12");
  EXPECT_EQ(Download(), "\n\n" + kRule + "\nNewsgroup : Email Messages\nMessage  : 3\n\nHi\r\n\x1A" +
                            "\n\n" + kRule + "\nNewsgroup : comp.bar\nMessage  : 12\n\n");
}

TEST_F(PlainDownloadTest, RnewsCountsEveryByte) {
  form = PlainForm::kRnews;
  EnterArea(1, "foo");
  std::string big(70000, 'b');
  // This is the last byte of the first 64 KiB; the carriage return must be copied and counted
  // there too.
  big[65535] = '\r';
  PutMessage("1", "a\r\n\x1Az");
  PutMessage("2", "");
  PutMessage("3", big);
  for (const char* name : {"1", "2", "3"}) Take(name);
  EXPECT_EQ(Download(), "#! rnews 5\na\r\n\x1Az#! rnews 0\n#! rnews 70000\n" + big);
}

TEST_F(PlainDownloadTest, RnewsCountsTheConvertedText) {
  form = PlainForm::kRnews;
  Session.PacketCharset = 437;
  EnterArea(1, "foo");
  // 9 bytes in the file ("caf" C3 A9, the quoted-printable "=E9" and the line
  // end), 6 once in CP437 with its line end.
  PutMessage("1", "Subject: =?UTF-8?Q?caf=C3=A9?=\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\ncaf=E9\r\n");
  Take("1");
  // These are 23 bytes: each accented letter is now the single byte 82h, and the transfer encoding
  // line is gone.
  std::string text = "Subject: caf\x82\r\n\r\ncaf\x82\r\n";
  EXPECT_EQ(Download(), "#! rnews " + std::to_string(text.size()) + "\n" + text);
}

TEST_F(PlainDownloadTest, MissingFileAndNoMemoryEndTheRun) {
  EnterArea(1, "foo");
  EXPECT_EQ(Run([this] { Take("404"); }), 2);
  EXPECT_NE(Log().find("! ! Can't read " + AreaDir(1) + "/404\r\n! Error # "), std::string::npos);
  PutMessage("5", "x");
  DosSetHeapLimit(0);
  Run([this] { Take("5"); });
  EXPECT_NE(Log().find("! ! Insufficient Memory\r\n! Error # "), std::string::npos);
  DosSetHeapLimit(SIZE_MAX);
}

TEST_F(PlainDownloadTest, SmallHeapStillCopiesWhole) {
  form = PlainForm::kRnews;
  EnterArea(1, "foo");
  std::string text(200000, 'k');
  PutMessage("9", text);
  // The message is 200 times the heap allowed here, so it cannot be held whole and still has to
  // arrive complete.
  DosSetHeapLimit(1000);
  Take("9");
  DosSetHeapLimit(SIZE_MAX);
  EXPECT_EQ(Download(), "#! rnews 200000\n" + text);
}

}  // namespace
