/*
 * Runs CopyFile and CopyDirectory on real files in a temporary directory, with a fake console to
 * answer the overwrite question and an adjustable heap limit to force small buffers. The result
 * codes, the bytes on disk and the console text are checked together. Console and heap limit are
 * global to the process, so the fixture installs the one and resets both after each test.
 */
#include "base/file_copy.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "platform/console.h"
#include "platform/dos_heap.h"
#include "test_support.h"

namespace {

class FileCopyTest : public ::testing::Test {
 protected:
  void SetUp() override { ConsoleInstall(&console); }
  void TearDown() override {
    ConsoleInstall(nullptr);
    // A test that stops at a failed assertion may leave its limit set; the next test must not
    // inherit it.
    DosSetHeapLimit(SIZE_MAX);
  }
  ScopedTempDir dir;
  FakeConsole console;
};

std::string Pattern(size_t size) {
  std::string s(size, '\0');
  // The i * 31 part repeats every 256 bytes; adding i / 251 shifts it along the file, so a piece
  // lost, doubled or written out of order shows in the comparison.
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>(i * 31 + i / 251);
  return s;
}

struct HeapCase {
  size_t size;
  size_t heap;  // SIZE_MAX: no limit
};

class CopyHeapTest : public FileCopyTest, public ::testing::WithParamInterface<HeapCase> {};

TEST_P(CopyHeapTest, CopiesWholeFilesWithinAnyHeap) {
  const HeapCase& c = GetParam();
  std::string bytes = Pattern(c.size);
  WriteFile(dir / "src", bytes);
  // The limit holds for the copy alone and is lifted before the result is read back.
  DosSetHeapLimit(c.heap);
  EXPECT_EQ(CopyFile(dir / "src", dir / "dst"), 0) << c.size;
  DosSetHeapLimit(SIZE_MAX);
  EXPECT_EQ(ReadFile(dir / "dst"), bytes) << c.size;
  EXPECT_EQ(console.screen, "");
}

// The last two cases have less heap than file, so the file cannot be held whole: 200000 bytes with
// 1000 of heap, and 65280 bytes with one byte too few.
const HeapCase kHeapCases[] = {{0, SIZE_MAX}, {100, SIZE_MAX}, {200000, SIZE_MAX}, {200000, 1000}, {65280, 65279}};

INSTANTIATE_TEST_SUITE_P(FileCopy, CopyHeapTest, ::testing::ValuesIn(kHeapCases),
                         [](const ::testing::TestParamInfo<HeapCase>& param) {
                           const HeapCase& c = param.param;
                           return std::to_string(c.size) + "Bytes" +
                                  (c.heap == SIZE_MAX ? std::string("AnyHeap") : "Heap" + std::to_string(c.heap));
                         });

TEST_F(FileCopyTest, FailuresGiveTheirNumbers) {
  EXPECT_EQ(CopyFile(dir / "missing", dir / "out"), 2);
  EXPECT_FALSE(PathExists(dir / "out"));
  WriteFile(dir / "src", "data");
  DosSetHeapLimit(0);
  EXPECT_EQ(CopyFile(dir / "src", dir / "out"), 12);
  DosSetHeapLimit(SIZE_MAX);
  // /dev/full belongs to the whole machine, so tests using it take turns; the lock is held to the
  // end of this test.
  MachineLock full_device(kFullDeviceLock);
  ASSERT_TRUE(full_device.Acquire(60)) << "another test held " << kFullDeviceLock << " for 60 s";
  EXPECT_EQ(CopyFile(dir / "src", "/dev/full"), 17);  // exists: declined at end of input
  // The declined copy above left its question on the screen; clearing it lets the last check see
  // one question only.
  console.screen.clear();
  console.Type("y");
  // The answer lets the copy go on, but writing to /dev/full fails for lack of space. Only a
  // nonzero result is asked for, not a certain number.
  EXPECT_NE(CopyFile(dir / "src", "/dev/full"), 0);
  EXPECT_EQ(console.screen, "Target exists. Overwrite? y\n");
}

struct OverwriteCase {
  const char* name;
  const char* key;
  int result;
  const char* target;
};

class OverwriteQuestionTest : public FileCopyTest, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(OverwriteQuestionTest, OverwriteQuestionOnTheConsole) {
  const OverwriteCase& c = GetParam();
  WriteFile(dir / "src", "new");
  WriteFile(dir / "dst", "old");
  console.Type(c.key);
  EXPECT_EQ(CopyFile(dir / "src", dir / "dst"), c.result) << c.key;
  EXPECT_EQ(ReadFile(dir / "dst"), c.target) << c.key;
  // The key is echoed as typed, so Enter leaves "\r\n" after the question.
  EXPECT_EQ(console.screen, std::string("Target exists. Overwrite? ") + c.key + "\n");
}

const OverwriteCase kOverwriteCases[] = {
    {"y", "y", 0, "new"}, {"Y in capitals", "Y", 0, "new"}, {"n", "n", 17, "old"}, {"Enter", "\r", 17, "old"}};

INSTANTIATE_TEST_SUITE_P(FileCopy, OverwriteQuestionTest, ::testing::ValuesIn(kOverwriteCases), ByCaseName());

// A copy killed in the middle leaves no part of the file under the target's
// name, so the next copy neither asks about it nor keeps it.
TEST_F(FileCopyTest, AKilledCopyLeavesNoPartUnderTheTargetsName) {
  const std::string bytes = Pattern(32 << 20);
  WriteFile(dir / "TESTBBS.QWK", bytes);
  mkdir((dir / "hold").c_str(), 0777);
  const std::string target = dir / "hold/TESTBBS.QWK";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DosSetHeapLimit(256);  // small pieces: the copy takes a while
    // _exit ends the child without running destructors, so its copy of the fixture does not delete
    // the directory the parent still uses.
    _exit(CopyFile(dir / "TESTBBS.QWK", target));
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits for the first entry of any name in the target directory, so that the kill falls after
  // the copy has begun. The deadline keeps a copy that never starts from hanging the test.
  while (ListDir(dir / "hold").empty() && std::chrono::steady_clock::now() < deadline) {
  }
  kill(child, SIGKILL);
  int status = 0;
  // Once the child is reaped it can write no more, and what is read next is final.
  waitpid(child, &status, 0);
  std::optional<std::string> left = ReadFile(target);
  EXPECT_TRUE(!left || *left == bytes) << "a part of " << left->size() << " bytes under the target's name";

  // If the child finished before the kill, the target is whole and the question, with no key
  // typed, is declined: 17. Otherwise there is no target and the copy succeeds unasked.
  EXPECT_EQ(CopyFile(dir / "TESTBBS.QWK", target), left ? 17 : 0);
  EXPECT_EQ(ReadFile(target), bytes);
  // Whatever the killed copy left under another name must be gone as well after the next copy.
  EXPECT_EQ(ListDir(dir / "hold"), std::vector<std::string>{"TESTBBS.QWK"});
}

TEST_F(FileCopyTest, DirectoryCopiesPlainFilesOnly) {
  mkdir((dir / "to").c_str(), 0777);
  mkdir((dir / "empty").c_str(), 0777);
  EXPECT_EQ(CopyDirectory(dir / "empty", dir / "to"), 0);
  EXPECT_TRUE(ListDir(dir / "to").empty());
  WriteFile(dir / "from/A.REP", "rep");
  WriteFile(dir / "from/b.txt", "txt");
  WriteFile(dir / "from/.hidden", "h");
  WriteFile(dir / "from/sub/c", "c");
  EXPECT_EQ(CopyDirectory(dir / "from", dir / "to"), 0);
  EXPECT_EQ(ListDir(dir / "to"), (std::vector<std::string>{"A.REP", "b.txt"}));
  EXPECT_EQ(ReadFile(dir / "to/A.REP"), "rep");
  EXPECT_EQ(CopyDirectory(dir / "from", dir / "nowhere"), 2);
}

// A listed name is one entry of each directory: a name made of backslashes
// and dots reads and writes nothing elsewhere.
TEST_F(FileCopyTest, DirectoryCopyTakesNamesLiterally) {
  WriteFile(dir / "victim", "the sysop's");
  // Taken as a path from work/to, this name would climb two directories and land on the victim
  // file.
  WriteFile(dir / "work/from/\\..\\..\\victim", "planted");
  mkdir((dir / "work/to").c_str(), 0777);
  // The link also leads to the victim; it is skipped, so its name is absent from the listing
  // below.
  ASSERT_EQ(symlink((dir / "victim").c_str(), (dir / "work/from/LINK.QWK").c_str()), 0);
  EXPECT_EQ(CopyDirectory(dir / "work/from", dir / "work/to"), 0);
  EXPECT_EQ(ListDir(dir / "work/to"), std::vector<std::string>{"\\..\\..\\victim"});
  EXPECT_EQ(ReadFile(dir / "work/to/\\..\\..\\victim"), "planted");
  EXPECT_EQ(ReadFile(dir / "victim"), "the sysop's");
}

}  // namespace
