// Every child program runs through here, under the command interpreter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/spawn.h"

/// What SwapAndExec reports.
enum SwapResult : int { kSwapRan = 0, kSwapNoShrink = 1, kSwapNoSave = 2, kSwapExecFailed = 3 };

/// Largest file a child program may write, in bytes: no bound.
constexpr int64_t kAnyFileSize = -1;

/// Runs a command tail ("/c ...") through COMSPEC by SwapMode; the child's exit
/// code. A tail that SwapMode would cut is logged and not run (-1). The child
/// may run for the caller's time left plus ProgramGrace seconds; then it is
/// ended with everything it started, the log says so, and
/// ProgramRanOutOfTime() is true until the next run. file_bytes bounds every
/// file the child writes.
int16_t RunCommand(std::string_view tail, int64_t file_bytes = kAnyFileSize);
/// The last child program was ended for running out of time.
bool ProgramRanOutOfTime();

/// What the runner keeps from one child program to the next during a run.
struct ProgramRunnerState {
  /// The last child was ended for running out of time.
  bool RanOutOfTime = false;
  /// The bounds of the child now being started; set by RunCommand for the
  /// swap and spawn forms alike.
  SpawnLimits ChildLimits;
  /// The last lines of error output LogChildErrors found, joined by "; ".
  std::string LastChildErrors;
  /// The TScan directory whose error file ChildErrorsPath names, as the host finds it.
  std::string ChildErrorsFor, ChildErrorsPath;
  /// SwapFileHolds alive, and the swap file they keep once their first
  /// child has taken it.
  int SwapFileHolds = 0;
  std::string HeldSwapFile;
};

/// The runner's state for the run.
extern ProgramRunnerState ProgramRunner;

/// While one lives, the swap-file name the first child program takes stays
/// taken for every later one (an import runs one a reply) and is given back
/// when the last hold ends; without one, each child's name is taken before
/// it and given back after it. On a file system without a journal each new
/// file costs a search past the inodes freed lately: one file for many
/// children spares that search a child.
class SwapFileHold {
 public:
  SwapFileHold();
  ~SwapFileHold();
  SwapFileHold(const SwapFileHold&) = delete;
  SwapFileHold& operator=(const SwapFileHold&) = delete;
};
/// ReplyLimit in bytes: what one upload, or the messages file unpacked from
/// it, may hold.
int64_t ReplyLimitBytes();
/// Copies the last lines that the batch files' programs wrote to their error
/// file (TESSARY_ERRORS) during the last child program into the log, each
/// behind "! ". Called when a child's work is found missing.
void LogChildErrors();
/// False when SwapMode would cut the tail to the 127 characters of a DOS command line.
bool CommandTailFits(std::string_view tail);
int16_t RunWithSwapper(std::string_view tail, int64_t file_bytes = kAnyFileSize);
int16_t RunWithSpawnKit(std::string_view tail, int64_t file_bytes = kAnyFileSize);
/// The in-program swapper's entry: runs program with the tail (at most 127 characters).
int SwapAndExec(const std::string& program, std::string_view tail, uint8_t& exit_code,
                const std::string& swap_file);
