// A remote caller on a pseudo-terminal, for end-to-end runs of the real door.
//
//   PtyCaller caller;
//   caller.Start({"/UJOE", "/P1", "Joe"}, dir.path(), {"TESSARY=..."});
//   ASSERT_TRUE(caller.WaitFor("Selection"));
//   caller.Send("q");
//   EXPECT_EQ(caller.WaitExit(), 0);
//
// The door gets the pty slave as its COM1 line, by path (FOSSIL="COM1=/dev/pts/N"),
// as an inherited descriptor (FOSSIL="COM1=fd:3"), or as its standard input and
// output (FOSSIL="COM1=stdio").
// Its standard input is empty (no local keys) and its standard output and error
// go to files that LocalScreen() and LocalErrors() read.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

class PtyCaller {
 public:
  /// How the door is told about the line: by path, as inherited descriptor 3,
  /// or as its own standard input and output (then LocalScreen() stays empty).
  enum class Line { kDevicePath, kInheritedFd, kStdio };

  /// Opens the pty pair, in raw mode.
  PtyCaller();
  /// Kills a door still running and closes both sides.
  ~PtyCaller();
  PtyCaller(const PtyCaller&) = delete;
  PtyCaller& operator=(const PtyCaller&) = delete;

  /// Starts TESSARY_BINARY with the arguments (add "/P1" yourself), in cwd, with
  /// extra environment entries ("NAME=value"). False when it could not start.
  bool Start(const std::vector<std::string>& args, const std::string& cwd,
             const std::vector<std::string>& env, Line line = Line::kDevicePath);

  /// Sends bytes as the caller typing them.
  void Send(std::string_view bytes);
  /// Reads the line until text appears after the end of the previous match;
  /// false on timeout or when the door has hung up first.
  bool WaitFor(std::string_view text, int timeout_ms = 10000);
  /// Everything received from the door so far.
  const std::string& Received() const { return received_; }
  /// Closes the caller's side: the door sees the carrier drop.
  void HangUp();
  /// Waits for the door to end; its exit code, or -1 (killed) after the timeout.
  int WaitExit(int timeout_ms = 20000);

  /// The pty slave's path (what the door opens).
  const std::string& SlavePath() const { return slave_path_; }
  /// The caller's end of the pty, for a transfer program the test runs on it.
  int MasterFd() const { return master_; }
  /// The process id of the running door.
  pid_t Pid() const { return pid_; }
  /// The door's standard output (its local screen) so far.
  std::string LocalScreen() const;
  /// The door's standard error so far.
  std::string LocalErrors() const;

 private:
  void ReadAvailable(int wait_ms);

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  int exit_code_ = -1;
  bool exited_ = false;
  std::string slave_path_;
  std::string received_;
  std::size_t matched_ = 0;
  ScopedTempDir outputs_;
};
