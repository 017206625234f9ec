// The owners of streams, and how they meet the close-all step.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/dos_file.h"
#include "test_support.h"

namespace {

TEST(DosOwners, AnOwnerOutlivingCloseAllFreesWithoutASecondClose) {
  ScopedTempDir dir;
  DosFile owned(DosOpen(dir / "a", "wb"));
  ASSERT_NE(owned, nullptr);
  ASSERT_EQ(DosPuts(owned.get(), "kept"), 0);
  DosCloseAll();
  EXPECT_EQ(DosOpenCount(), 0);
  EXPECT_EQ(ReadFile(dir / "a"), "kept");
  // The next open takes the descriptor the owned stream had: a second close of
  // it by the owner would cut this stream off and lose what it holds.
  DosFile next(DosOpen(dir / "b", "wb"));
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(DosPuts(owned.get(), "late"), -1);
  EXPECT_EQ(errno, EBADF);
  owned.reset();
  ASSERT_EQ(DosPuts(next.get(), "still open"), 0);
  EXPECT_EQ(DosClose(next.release()), 0);
  EXPECT_EQ(ReadFile(dir / "b"), "still open");
  EXPECT_EQ(DosStreamsHeld(), 0);
}

TEST(DosOwners, TheOwnersCloseGivesWhatCloseAllsCloseGave) {
  DosFile full(DosOpen("/dev/full", "ab"));
  ASSERT_NE(full, nullptr);
  ASSERT_EQ(DosPuts(full.get(), "lost"), 0);  // held in the buffer until the close
  DosCloseAll();
  errno = 0;
  EXPECT_EQ(DosClose(full.release()), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(DosStreamsHeld(), 0);
}

}  // namespace
