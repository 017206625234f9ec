#include "platform/dos_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/other_process.h"
#include "test_support.h"

namespace {

// The 5-byte chunk differs from the buffer sizes in use, so reads stop and resume inside a buffer
// as well as across refills. "<no open>" matches no expected text, so a failed open cannot pass
// for an empty file.
std::string ReadAllThrough(const std::string& path, const char* mode, size_t buffer) {
  DosStream* s = DosOpen(path, mode);
  if (s == nullptr) return "<no open>";
  DosSetBuffer(s, buffer);
  std::string out;
  char chunk[5];
  for (size_t n; (n = DosRead(s, chunk, sizeof chunk)) > 0;) out.append(chunk, n);
  DosClose(s);
  return out;
}

struct ReadCase {
  const char* name;
  std::string on_disk;
  const char* mode;
  size_t buffer;
  std::string expected;
};

class DosTextReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DosTextReadTest, ReadingTranslatesLineEndsAndStopsAtCtrlZ) {
  const ReadCase& c = GetParam();
  ScopedTempDir dir;
  WriteFile(dir / "file", c.on_disk);
  EXPECT_EQ(ReadAllThrough(dir / "file", c.mode, c.buffer), c.expected);
}

// A 3-byte buffer cuts "ab\r\ncd\r\n" into "ab\r", "\ncd" and "\r\n": only the next refill shows
// that the CR is half of a line end. In the last Ctrl-Z case the mark is the first byte of the
// second refill. Literals are split after \x1A because the letter that follows would be read as a
// hex digit.
const ReadCase kReadCases[] = {
    {"CR LF becomes newline", "one\r\ntwo\r\n", "rt", 4096, "one\ntwo\n"},
    {"mode without a letter is text", "one\r\ntwo", "r", 4096, "one\ntwo"},
    {"CR LF split across a buffer refill", "ab\r\ncd\r\n", "rt", 3, "ab\ncd\n"},
    {"CR as the last byte of a one-byte buffer", "x\r\ny", "rt", 1, "x\ny"},
    {"a lone CR is data", "a\rb\r", "rt", 4096, "a\rb\r"},
    {"a bare LF stays", "a\nb", "rt", 4096, "a\nb"},
    {"Ctrl-Z ends the file", std::string("text\r\n\x1A" "after\r\n", 13), "rt", 4096, "text\n"},
    {"Ctrl-Z at a buffer boundary", std::string("abc\x1A" "def", 7), "rt", 3, "abc"},
    {"binary is untranslated", std::string("a\r\nb\x1A" "c", 6), "rb", 4096,
     std::string("a\r\nb\x1A" "c", 6)},
};

INSTANTIATE_TEST_SUITE_P(DosTextMode, DosTextReadTest, ::testing::ValuesIn(kReadCases), ByCaseName());

struct WriteCase {
  const char* name;
  const char* mode;
  size_t buffer;
  std::string written, on_disk;
};

class DosTextWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(DosTextWriteTest, WritingStoresNewlineAsCrLf) {
  const WriteCase& c = GetParam();
  ScopedTempDir dir;
  DosStream* s = DosOpen(dir / "out", c.mode);
  ASSERT_NE(s, nullptr);
  DosSetBuffer(s, c.buffer);
  EXPECT_EQ(DosPuts(s, c.written), 0);
  // The close has to succeed too, because it may be what writes the last buffered bytes.
  EXPECT_EQ(DosClose(s), 0);
  EXPECT_EQ(ReadFile(dir / "out"), c.on_disk);
}

const WriteCase kWriteCases[] = {
    {"text", "wt", 4096, "one\ntwo\n", "one\r\ntwo\r\n"},
    {"default text", "w", 4096, "\n\nx", "\r\n\r\nx"},
    {"text through a tiny buffer", "wt", 2, "ab\ncd\n", "ab\r\ncd\r\n"},
    {"binary", "wb", 4096, "a\nb\r\n", "a\nb\r\n"},
};

INSTANTIATE_TEST_SUITE_P(DosTextMode, DosTextWriteTest, ::testing::ValuesIn(kWriteCases), ByCaseName());

TEST(DosTextMode, AppendingAddsAtTheEndAndTextRoundTrips) {
  ScopedTempDir dir;
  for (const char* line : {"first\n", "second\n"}) {
    DosStream* s = DosOpen(dir / "log", "a+");
    ASSERT_NE(s, nullptr);
    DosPuts(s, line);
    DosClose(s);
  }
  EXPECT_EQ(ReadFile(dir / "log"), "first\r\nsecond\r\n");
  EXPECT_EQ(ReadAllThrough(dir / "log", "rt", 4096), "first\nsecond\n");
}

// A 128-byte buffer holds 127 characters and the terminating null. 300 characters therefore come
// as 127, 127 and 46, and only the last piece carries the newline, which is how a caller can tell
// that a line goes on. The "A" at index 127 would show a character lost or repeated at the first
// cut.
TEST(DosTextMode, LongLinesComeInPiecesOf127) {
  ScopedTempDir dir;
  std::string line(300, 'x');
  line[127] = 'A';  // first character of the second piece
  WriteFile(dir / "long", line + "\r\nshort\r\n");
  DosStream* s = DosOpen(dir / "long", "rt");
  ASSERT_NE(s, nullptr);
  char buffer[128];
  std::vector<std::string> pieces;
  while (DosGets(s, buffer, sizeof buffer)) pieces.emplace_back(buffer);
  DosClose(s);
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0], line.substr(0, 127));
  EXPECT_EQ(pieces[1], line.substr(127, 127));
  EXPECT_EQ(pieces[2], line.substr(254) + "\n");
  EXPECT_EQ(pieces[3], "short\n");
}

struct ShareCase {
  const char* first;
  const char* second;
  bool shares;
};

// Only two plain read modes share. A "+" counts as writing on either side, and text or binary
// makes no difference.
const ShareCase kShareCases[] = {
    {"r", "r", true},     {"rb", "rt", true},   {"rt", "rb", true},   {"r", "w", false},
    {"r", "a", false},    {"r", "a+", false},   {"r", "r+", false},   {"rb", "wb+", false},
    {"w", "r", false},    {"wb", "w", false},   {"a", "r", false},    {"a+", "a+", false},
    {"r+", "rb", false},  {"wb+", "r", false},  {"ab", "r+", false},  {"w+", "w", false},
};

/// A pair of modes, and whether the first is held by another process.
class DosSharingTest : public ::testing::TestWithParam<std::tuple<ShareCase, bool>> {};

// Every door stream denies writing to others: readers share a file, and a
// writer can neither join nor be joined, whether the other stream belongs to
// the same process or to another door.
TEST_P(DosSharingTest, ModesConflictAsDenyWriteOpensDo) {
  const auto& [c, across_processes] = GetParam();
  ScopedTempDir dir;
  const std::string path = dir / "shared";
  WriteFile(path, "content");
  DosStream* holder = nullptr;
  std::unique_ptr<OtherProcess> other;
  // The first mode is held either by another process or by a stream here, so one of the two
  // pointers stays null. The holder must be known to be open before the second open is tried, or a
  // conflict would not be tested.
  if (across_processes) {
    other = std::make_unique<OtherProcess>(path, c.first);
    ASSERT_TRUE(other->opened());
  } else {
    holder = DosOpen(path, c.first);
    ASSERT_NE(holder, nullptr);
  }
  // A truncating mode would empty the file; only a refused open must not.
  bool truncates = c.first[0] == 'w';
  DosStream* second = DosOpen(path, c.second);
  EXPECT_EQ(second != nullptr, c.shares);
  if (second == nullptr) {
    // For "r" then "w" the file still reads "content", so the refused open did not truncate it.
    // For "w" then "r" it is empty, because the first open had emptied it.
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(ReadFile(path), truncates ? "" : "content");
  } else {
    DosClose(second);
  }
  if (holder) DosClose(holder);
  if (other) other->Release();
  // Once the first is closed the second mode opens.
  DosStream* after = DosOpen(path, c.second);
  EXPECT_NE(after, nullptr);
  if (after) DosClose(after);
}

// A "+" is not allowed in a test name, so "wb+" becomes "wbPlus".
std::string ModeName(const char* mode) {
  std::string name;
  for (const char* m = mode; *m != '\0'; ++m) name += *m == '+' ? std::string("Plus") : std::string(1, *m);
  return name;
}

INSTANTIATE_TEST_SUITE_P(
    DosSharing, DosSharingTest, ::testing::Combine(::testing::ValuesIn(kShareCases), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<ShareCase, bool>>& param) {
      const ShareCase& c = std::get<0>(param.param);
      return ModeName(c.first) + "_then_" + ModeName(c.second) +
             (std::get<1>(param.param) ? "_in_two_processes" : "_in_one_process");
    });

TEST(DosSharing, ReadModesNeedAnExistingFile) {
  ScopedTempDir dir;
  for (const char* mode : {"r", "rb", "r+", "rt"}) {
    SCOPED_TRACE(mode);
    // Cleared so that the code left by the previous mode cannot satisfy the check.
    errno = 0;
    EXPECT_EQ(DosOpen(dir / "missing", mode), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(PathExists(dir / "missing"));
  }
}

TEST(DosStreams, CloseAllClosesEveryStream) {
  ScopedTempDir dir;
  // The returned pointers are not kept: DosCloseAll has to find the streams itself.
  DosOpen(dir / "a", "w");
  DosOpen(dir / "b", "wb+");
  DosCloseAll();
  EXPECT_EQ(DosOpenCount(), 0);
  // Both are writable again: their locks went with them.
  DosStream* a = DosOpen(dir / "a", "w");
  DosStream* b = DosOpen(dir / "b", "w");
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  DosCloseAll();
}

// A reader stops at the file's end however the length falls against the
// buffer, and a seek back reads the same bytes again, to the end again.
TEST(DosStreams, ReadersReachTheEndAgainAfterASeekBack) {
  struct Case {
    const char* name;
    size_t size;
    size_t chunk;
  } cases[] = {
      {"empty", 0, 100},
      {"one byte", 1, 100},
      {"a byte short of the buffer", 64 * 1024 - 1, 4096},
      {"the buffer exactly", 64 * 1024, 4096},
      {"a byte over the buffer", 64 * 1024 + 1, 4096},
      {"read whole in one call", 200 * 1024, 256 * 1024},
      {"many buffers, odd pieces", 200 * 1024 + 7, 1000},
  };
  ScopedTempDir dir;
  for (const Case& c : cases) {
    std::string bytes(c.size, '\0');
    for (size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
    WriteFile(dir / "file", bytes);
    DosDirectoryHandle held(DosOpenDirectory(dir.path()));
    ASSERT_NE(held, nullptr);
    for (const char* open : {"plain", "regular", "listed"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + open + " open");
      DosStream* s = open[0] == 'r'   ? DosOpenRegular(dir / "file", "rb")
                     : open[0] == 'l' ? DosOpenListed(held.get(), "file")
                                      : DosOpen(dir / "file", "rb");
      ASSERT_NE(s, nullptr);
      auto read_rest = [&] {
        std::string out;
        std::string chunk(c.chunk, '\0');
        for (size_t n; (n = DosRead(s, chunk.data(), chunk.size())) > 0;) out.append(chunk.data(), n);
        return out;
      };
      EXPECT_EQ(read_rest(), bytes);
      EXPECT_TRUE(DosEof(s));
      ASSERT_EQ(DosSeek(s, 0, kDosSeekSet), 0);
      EXPECT_EQ(read_rest(), bytes);
      ASSERT_EQ(DosSeek(s, static_cast<int64_t>(c.size / 2), kDosSeekSet), 0);
      EXPECT_EQ(read_rest(), bytes.substr(c.size / 2));
      EXPECT_EQ(DosTell(s), static_cast<int64_t>(c.size));
      EXPECT_FALSE(DosError(s));
      DosClose(s);
    }
  }
}

// No mode opens a directory as a file, and a refused open leaves it as it was.
TEST(DosStreams, NoModeOpensADirectory) {
  ScopedTempDir dir;
  WriteFile(dir / "area/1", "message");
  for (const char* mode : {"r", "rb", "r+", "w", "wb", "w+", "a", "ab", "a+"}) {
    SCOPED_TRACE(mode);
    errno = 0;
    EXPECT_EQ(DosOpen(dir / "area", mode), nullptr);
    EXPECT_EQ(errno, EACCES);
    errno = 0;
    EXPECT_EQ(DosOpenOwn(dir.path(), "area", mode), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(ReadFile(dir / "area/1"), "message");
  }
  // A refused open must not leave a stream counted as open.
  EXPECT_EQ(DosOpenCount(), 0);
}

// The door's own files go under their names as written, in the work directory
// however its path is spelled.
TEST(DosStreams, OwnFilesGoIntoTheDirectoryWhateverItsSpelling) {
  ScopedTempDir dir;
  WriteFile(dir / "WORK/TMsgs/CONTROL.DAT", "head\r\n");
  // The second spelling has backslashes and lower case. Had it led to a new directory, the "xx"
  // expected below would be a single "x".
  for (const std::string& spelling : {dir.path() + "/WORK/TMsgs", dir.path() + "\\work\\tmsgs"}) {
    SCOPED_TRACE(spelling);
    DosStream* s = DosOpenOwn(spelling, "CONTROL.DAT", "at");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(DosPuts(s, "1\n"), 0);
    EXPECT_EQ(DosClose(s), 0);
    s = DosOpenOwn(spelling, "001.NDX", "ab");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(DosPuts(s, "x"), 0);
    EXPECT_EQ(DosClose(s), 0);
  }
  EXPECT_EQ(ReadFile(dir / "WORK/TMsgs/CONTROL.DAT"), "head\r\n1\r\n1\r\n");
  EXPECT_EQ(ReadFile(dir / "WORK/TMsgs/001.NDX"), "xx");
}

// Pieces small and big, around half and whole buffers, reach the file in their
// order, in binary and in text mode.
TEST(DosStreams, WritersKeepTheOrderOfPiecesOfAnySize) {
  // Sizes equal to 32768 and 65536, one below each and well above each stand among small ones.
  // Each piece has its own letter, so pieces that change places show up.
  const size_t sizes[] = {10, 40000, 70000, 5, 32768, 32767, 65536, 1, 65535, 100000};
  for (const char* mode : {"wb", "wt"}) {
    SCOPED_TRACE(mode);
    ScopedTempDir dir;
    DosStream* s = DosOpen(dir / "out", mode);
    ASSERT_NE(s, nullptr);
    std::string expected;
    char letter = 'a';
    for (size_t size : sizes) {
      std::string piece(size, letter++);
      piece.back() = '\n';
      // The count returned is that of the bytes passed in, without added CRs. In text mode the
      // expected copy gets its CR before the final newline: "dddd\n" becomes "dddd\r\n", and the
      // one-byte piece becomes "\r\n".
      ASSERT_EQ(DosWrite(s, piece.data(), piece.size()), piece.size());
      if (mode[1] == 't') piece.insert(piece.size() - 1, "\r");
      expected += piece;
    }
    EXPECT_EQ(DosClose(s), 0);
    EXPECT_EQ(ReadFile(dir / "out"), expected);
  }
}

// Writers that hold back the part of a page: whatever the buffer, the file's
// starting length and the pieces, the file holds every byte in place, a flush
// puts all of it there, and a patch through a seek lands where it was aimed.
TEST(DosStreams, WritersInWholePagesPutEveryByteInPlace) {
  const size_t sizes[] = {100, 70000, 4096, 3, 131072, 200000, 1, 8191, 40000};
  struct Case {
    const char* mode;
    size_t existing;  // bytes in the file before the open
    size_t buffer;    // 0: the stream's default
  };
  for (const Case& c : {Case{"wb", 0, 0}, Case{"wb", 0, 256 * 1024}, Case{"ab", 1000, 0}, Case{"ab", 4096, 256 * 1024},
                        Case{"wb", 0, 5000}, Case{"ab", 77, 9000}}) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.existing) + " " + std::to_string(c.buffer));
    ScopedTempDir dir;
    std::string expected(c.existing, '#');
    WriteFile(dir / "out", expected);
    DosStream* s = DosOpen(dir / "out", c.mode);
    ASSERT_NE(s, nullptr);
    if (c.buffer != 0) DosSetBuffer(s, c.buffer);
    char letter = 'a';
    for (size_t size : sizes) {
      std::string piece(size, letter++);
      ASSERT_EQ(DosWrite(s, piece.data(), piece.size()), piece.size());
      expected += piece;
      EXPECT_EQ(DosTell(s), static_cast<int64_t>(expected.size()));
    }
    ASSERT_EQ(DosFlush(s), 0);
    EXPECT_EQ(ReadFile(dir / "out"), expected);
    if (c.mode[0] == 'w') {
      // A header patched behind the end, then more at the end.
      ASSERT_EQ(DosSeek(s, 5000, kDosSeekSet), 0);
      ASSERT_EQ(DosWrite(s, "PATCH", 5), 5u);
      expected.replace(5000, 5, "PATCH");
      ASSERT_EQ(DosSeek(s, 0, kDosSeekEnd), 0);
    }
    for (size_t size : sizes) {
      std::string piece(size, letter++);
      ASSERT_EQ(DosWrite(s, piece.data(), piece.size()), piece.size());
      expected += piece;
    }
    EXPECT_EQ(DosClose(s), 0);
    EXPECT_EQ(ReadFile(dir / "out"), expected);
  }
}

// A file of the work directory opened through the held handle goes into the
// directory the handle holds, wherever its path has gone since.
TEST(DosStreams, OwnFilesThroughAHandleGoIntoTheHeldDirectory) {
  ScopedTempDir dir;
  WriteFile(dir / "TMsgs/CONTROL.DAT", "head\r\n");
  DosDirectoryHandle work(DosOpenDirectory(dir / "tmsgs"));
  ASSERT_NE(work, nullptr);
  ASSERT_EQ(std::rename((dir / "TMsgs").c_str(), (dir / "moved").c_str()), 0);
  for (int round = 0; round < 2; ++round) {
    DosStream* s = DosOpenOwnIn(work.get(), "001.NDX", "ab");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(DosPuts(s, "12345"), 0);
    EXPECT_EQ(DosClose(s), 0);
  }
  EXPECT_EQ(ReadFile(dir / "moved/001.NDX"), "1234512345");
  errno = 0;
  EXPECT_EQ(DosOpenOwnIn(work.get(), "sub/001.NDX", "ab"), nullptr);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(DosOpenOwnIn(work.get(), "CONTROL.DAT", "zz"), nullptr);
  EXPECT_EQ(DosOpenCount(), 0);
}

std::string ReadListed(DosDirectory* directory, const std::string& name, bool& failed) {
  DosFile file(DosOpenListed(directory, name));
  failed = file == nullptr;
  std::string out;
  char chunk[4096];
  for (std::size_t n; file != nullptr && (n = DosRead(file.get(), chunk, sizeof chunk)) > 0;) out.append(chunk, n);
  if (file != nullptr && DosError(file.get())) failed = true;
  return out;
}

// What stands at a listed file's name by the time it is opened (something
// may have taken the regular file's place since the listing): a regular file
// is read whole; anything else fails at its open or its first read, refused
// as an open of it always was, and nothing holds the door.
TEST(DosListedTest, WhatTookAListedFilesPlaceIsRefusedWithoutWaiting) {
  ScopedTempDir dir;
  for (const char* file : {"1", "2", "sub/inside"}) WriteFile(dir / (std::string("AREA/") + file), std::string("file ") + file);
  ASSERT_EQ(symlink("1", (dir / "AREA/link").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "AREA/fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((dir / "AREA/held_fifo").c_str(), 0600), 0);
  // A writer holds the second FIFO open with nothing written: a blocking read would wait for ever.
  int writer_end = open((dir / "AREA/held_fifo").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer_end, 0);
  DosDirectoryHandle area(DosOpenDirectory(dir / "AREA"));
  ASSERT_NE(area, nullptr);
  struct Case {
    const char* name;
    bool refused;
    std::string read;
  } cases[] = {
      {"1", false, "file 1"}, {"2", false, "file 2"}, {"sub", true, ""},
      {"link", true, ""},     {"fifo", true, ""},                {"held_fifo", true, ""},
      {"gone", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool failed = false;
    EXPECT_EQ(ReadListed(area.get(), c.name, failed), c.read);
    EXPECT_EQ(failed, c.refused);
  }
  close(writer_end);
  EXPECT_EQ(DosOpenCount(), 0);
}

// The caller's email is opened by the user's name as the door spells it: a
// listed name in another letter case is found, but a "\\" in a name is never
// a separator, and a name of more than one entry does not open.
TEST(DosListedTest, ANameInAnotherCaseIsFoundButNeverAsAPath) {
  ScopedTempDir dir;
  WriteFile(dir / "AREA/joe.5", "mail");
  WriteFile(dir / "AREA/sub/x", "inside");
  DosDirectoryHandle area(DosOpenDirectory(dir / "AREA"));
  ASSERT_NE(area, nullptr);
  bool failed = false;
  EXPECT_EQ(ReadListed(area.get(), "JOE.5", failed), "mail");
  EXPECT_FALSE(failed);
  for (const char* name : {"SUB\\X", "sub\\x", "sub/x"}) {
    SCOPED_TRACE(name);
    errno = 0;
    EXPECT_EQ(DosFile(DosOpenListed(area.get(), name)), nullptr);
    EXPECT_EQ(errno, std::string_view(name).find('/') != std::string_view::npos ? EINVAL : ENOENT);
  }
}

// A listed file is read as far as it reaches when it is read: grown or cut
// since the listing (or since its open), it is neither read short nor past
// its end, and a file longer than a read that grows meanwhile ends where it
// was when its length was asked.
TEST(DosListedTest, AFileThatChangesSizeIsReadToWhereItEnds) {
  ScopedTempDir dir;
  const std::string big(100 * 1024, 'b');
  WriteFile(dir / "AREA/grows", "short");
  WriteFile(dir / "AREA/shrinks", std::string(5000, 's'));
  WriteFile(dir / "AREA/big", big);
  DosDirectoryHandle area(DosOpenDirectory(dir / "AREA"));
  ASSERT_NE(area, nullptr);
  DosFile grows(DosOpenListed(area.get(), "grows"));
  DosFile shrinks(DosOpenListed(area.get(), "shrinks"));
  ASSERT_NE(grows, nullptr);
  ASSERT_NE(shrinks, nullptr);
  WriteFile(dir / "AREA/grows", "short, and then longer");
  ASSERT_EQ(truncate((dir / "AREA/shrinks").c_str(), 10), 0);
  auto rest = [](DosStream* s, std::size_t chunk_size) {
    std::string out, chunk(chunk_size, '\0');
    for (std::size_t n; (n = DosRead(s, chunk.data(), chunk.size())) > 0;) out.append(chunk.data(), n);
    return out;
  };
  EXPECT_EQ(rest(grows.get(), 100), "short, and then longer");
  EXPECT_EQ(rest(shrinks.get(), 100), std::string(10, 's'));

  DosFile long_one(DosOpenListed(area.get(), "big"));
  ASSERT_NE(long_one, nullptr);
  std::string first(64 * 1024, '\0');
  ASSERT_EQ(DosRead(long_one.get(), first.data(), first.size()), first.size());
  {
    std::FILE* more = std::fopen((dir / "AREA/big").c_str(), "ab");
    ASSERT_NE(more, nullptr);
    std::fputs("appended after the length was taken", more);
    std::fclose(more);
  }
  const std::string whole = first + rest(long_one.get(), 64 * 1024);
  EXPECT_EQ(whole.size(), big.size());
  EXPECT_TRUE(whole == big);
  EXPECT_FALSE(DosError(long_one.get()));
}

std::size_t OpenDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Files opened ahead are held by descriptor, never more than the limit (an
// eighth of the process's limit of open files, when that is low), and each
// listed open takes its own file: the bytes come in the order the names are
// read, whatever was opened ahead, skipped or gone meanwhile.
TEST(DosListedTest, ReadAheadHoldsFewFilesAndEachOpenGetsItsOwn) {
  ScopedTempDir dir;
  std::vector<std::string> names;
  for (int i = 1; i <= 40; ++i) {
    names.push_back(std::to_string(i));
    WriteFile(dir / ("AREA/" + names.back()), "message " + names.back());
  }
  rlimit was{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was), 0);
  rlimit low = was;
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  EXPECT_EQ(DosReadAheadLimit(), 8u);
  const std::size_t before = OpenDescriptors();
  {
    DosDirectoryHandle area(DosOpenDirectory(dir / "AREA"));
    ASSERT_NE(area, nullptr);
    std::vector<std::string_view> views(names.begin(), names.end());
    std::remove((dir / "AREA/11").c_str());
    std::string read;
    for (std::size_t i = 0; i < views.size(); ++i) {
      DosReadAheadIn(area.get(), views.data() + i, views.size() - i);
      EXPECT_LE(OpenDescriptors(), before + 1 + 8) << "at " << names[i];
      // Every third name is passed over after its read-ahead, as a message gone from a list would be.
      if (i % 3 == 2) continue;
      bool failed = false;
      read += ReadListed(area.get(), names[i], failed) + "|";
      EXPECT_EQ(failed, names[i] == "11") << names[i];
    }
    std::string expected;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i % 3 != 2) expected += (names[i] == "11" ? "" : "message " + names[i]) + "|";
    }
    EXPECT_EQ(read, expected);
    // A read-ahead given nothing closes what it held.
    DosReadAheadIn(area.get(), views.data(), 5);
    EXPECT_GT(OpenDescriptors(), before + 1);
    DosReadAheadIn(area.get(), views.data(), 0);
    EXPECT_EQ(OpenDescriptors(), before + 1);
    DosReadAheadIn(area.get(), views.data(), 5);
  }
  // Closing the directory closes what was opened ahead and never read.
  EXPECT_EQ(OpenDescriptors(), before);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &was), 0);
  EXPECT_EQ(DosOpenCount(), 0);
}

}  // namespace
