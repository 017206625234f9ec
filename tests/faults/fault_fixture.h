// The real door on a generated board, with stand-in batch files that stop at a
// known point so that a test can kill the door there, and checks of what a
// killed or failed run must leave on disk.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "e2e/pty_caller.h"
#include "test_support.h"

class FaultTest : public DoorTest {
 protected:
  void SetUp() override;

  /// Forums a1..aN with messages 1..per_area each, joined at 0, and email
  /// JOE.1..JOE.emails. Remembers the join file as the old one.
  void MakeBoard(int areas, int per_area, int emails);
  /// The join file a complete scan of the board writes.
  std::string NewJoin() const { return new_join_; }
  /// The join file as the board was made.
  std::string OldJoin() const { return old_join_; }

  /// A batch file of the test's own, found before the shipped ones. With
  /// stop set it first writes its process id to NAME.at and waits (bounded)
  /// for NAME.go; then it runs body, or the shipped batch file when body is empty.
  void WriteBatch(const std::string& name, bool stop, const std::string& body = "");
  /// Waits for a stopped batch file; its process id, or -1 on timeout.
  pid_t WaitForBatch(const std::string& name, int timeout_ms = 10000);
  /// Lets a stopped batch file go on.
  void Release(const std::string& name);

  /// Environment for the door: our batch files first, no COMSPEC.
  std::vector<std::string> DoorEnv() const;
  /// Starts the door for a remote caller and waits for the menu.
  void StartRemote(PtyCaller& caller, const std::vector<std::string>& extra_args = {});

  /// A remote caller's download, with the packer stopped (WriteBatch) until
  /// Release or FinishStoppedDownload; the send empties the packet's directory.
  void StartDownloadStoppedAtThePacker(PtyCaller& caller, const std::vector<std::string>& extra_args = {});
  /// Lets the stopped packer go on, confirms the download and waits for the
  /// run to end well.
  void FinishStoppedDownload(PtyCaller& caller);

  /// The join file is the old or the new one, whole; email is gone only when
  /// the join file was replaced, and then only email that was packed.
  void ExpectJoinAndEmailSound();
  /// Email files still in the caller's directory.
  std::vector<std::string> Email() const;
  /// A local run that downloads everything: it starts clean from whatever the
  /// earlier run left, sends a sound packet and replaces the join file.
  void ExpectNextRunWorks();

  int areas_ = 0;
  int per_area_ = 0;
  int emails_ = 0;

 private:
  std::string old_join_;
  std::string new_join_;
};

/// True when a sanitizer reported something in the text.
bool HasSanitizerReport(const std::string& err);
/// Ends a process we started indirectly (a batch file's shell), by its id.
void KillPid(pid_t pid);
/// A shell function door_pid that prints the process id of the nearest
/// ancestor running the door binary (a news or mail program finds the door
/// that started it, to kill it at a point of its own).
std::string DoorPidFunction();
