// A file the door makes again and again at one place: written over while it
// is still the door's alone, made anew whenever anyone else has it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <string>

#include "other_process.h"
#include "platform/dos_file.h"
#include "test_support.h"

namespace {

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Makes the file with the text and closes it; true when all went well.
bool Make(const std::string& path, const std::string& text, DosFileIdentity& own) {
  std::string planted;
  DosFile file(DosCreateOwnAgain(path, "wb", planted, own));
  return file != nullptr && planted.empty() && DosPuts(file.get(), text) == 0 && DosClose(file.release()) == 0;
}

TEST(DosCreateOwnAgain, TheDoorsOwnFileIsWrittenOverAndCutWhereTheWritingEnded) {
  ScopedTempDir dir;
  const std::string path = dir / "hand.off";
  DosFileIdentity own;
  ASSERT_TRUE(Make(path, "a longer first text\n", own));
  ino_t first = InodeOf(path);
  ASSERT_TRUE(Make(path, "short\n", own));
  EXPECT_EQ(ReadFile(path), "short\n");
  EXPECT_EQ(InodeOf(path), first) << "written over, not made anew";
  ASSERT_TRUE(Make(path, "a text longer than both before\n", own));
  EXPECT_EQ(ReadFile(path), "a text longer than both before\n");
}

// Whoever has the last copy keeps it as it was: a second link to it, a
// program still reading it, or another file put at its place.
TEST(DosCreateOwnAgain, AFileAnyoneElseHasIsMadeAnew) {
  ScopedTempDir dir;
  const std::string path = dir / "hand.off", linked = dir / "linked";
  DosFileIdentity own;
  ASSERT_TRUE(Make(path, "first\n", own));
  ASSERT_EQ(link(path.c_str(), linked.c_str()), 0);
  ASSERT_TRUE(Make(path, "second\n", own));
  EXPECT_EQ(ReadFile(linked), "first\n");
  EXPECT_EQ(ReadFile(path), "second\n");
  {
    OtherProcess reader(path, "rb");
    ASSERT_TRUE(reader.opened());
    ino_t held = InodeOf(path);
    ASSERT_TRUE(Make(path, "third\n", own));
    EXPECT_NE(InodeOf(path), held) << "the reader's copy stays whole";
  }
  EXPECT_EQ(ReadFile(path), "third\n");
  // Theirs is told from the door's own by its mode: a file made anew has the
  // door's.
  const std::string other = dir / "other";
  const mode_t made = ModeOf(path), their_mode = made == 0600 ? 0640 : 0600;
  WriteFile(other, "someone else's\n");
  ASSERT_EQ(chmod(other.c_str(), their_mode), 0);
  ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
  ASSERT_TRUE(Make(path, "fourth\n", own));
  EXPECT_EQ(ReadFile(path), "fourth\n");
  EXPECT_EQ(ModeOf(path), made);
}

}  // namespace
