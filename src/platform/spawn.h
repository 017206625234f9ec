// Starting child programs and waiting for them, as the DOS EXEC service and a
// spawn kit did: an argument vector goes to the program as it is, never
// through a shell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// Where a child's standard input and output come from; empty keeps the
/// door's own (the caller's line when the door runs on stdio).
struct SpawnRedirect {
  std::string input;
  std::string output;
  /// The output is added to the end of the file instead of replacing it.
  bool append = false;
};

/// Bounds on one child program and what came of them.
struct SpawnLimits {
  /// Milliseconds on the session clock the child may run; then its whole
  /// process group is ended (SIGTERM, and SIGKILL a moment later). Negative:
  /// no bound.
  int64_t time_ms = -1;
  /// Largest file in bytes the child may write (its RLIMIT_FSIZE; a write
  /// beyond it ends the child with SIGXFSZ). Negative: no bound.
  int64_t file_bytes = -1;
  /// The child starts a session of its own (see SpawnAndWait). An
  /// interpreter that was itself started so keeps its programs in its own
  /// session and process group, where ending the group reaches them.
  bool own_session = true;
  /// Set when the child was ended for running out of time.
  bool timed_out = false;
};

/// The exit code that SpawnAndWait, and a shell, give for a child that the
/// file_bytes bound ended: 128 + SIGXFSZ, whose number is 25 here.
constexpr int kSpawnEndedAtFileBound = 128 + 25;

/// Runs program with argv (argv[0] included) and waits for it. Returns its exit
/// code (128 + the signal when a signal ended it), or -1 with errno set to the
/// error of the call that failed (the start of the program or a redirection).
/// Unless limits say otherwise the child runs in a session of its own, so no
/// terminal of the door's is its controlling terminal (nothing it runs can ask
/// there for a password) and its process group can be ended whole. SIGPIPE, SIGHUP and SIGXFSZ are
/// back at their defaults in the child.
int SpawnAndWait(const std::string& program, const std::vector<std::string>& argv,
                 const SpawnRedirect& redirect = {}, SpawnLimits* limits = nullptr);

/// Runs program with argv in place of the calling process, as SpawnAndWait
/// would start it in the caller's session (same redirections, the same
/// signals back at their defaults): its exit is the caller's. Returns only on
/// failure: -1 with errno set as SpawnAndWait sets it.
int SpawnReplace(const std::string& program, const std::vector<std::string>& argv, const SpawnRedirect& redirect);

/// Removes the file that child programs write at host_path, a host path the
/// door found once and names to them as it is (no letter case looked up);
/// 0, or -1 with errno set (ENOENT when there is none). A directory there is
/// never removed.
int SpawnRemoveChildFile(const std::string& host_path);

/// The directory that holds the running program's binary, without a trailing
/// slash; empty when it cannot be found.
std::string SpawnOwnDirectory();

/// The real name of a regular file called name in dir, letter case ignored (the
/// name as written when it exists as it is); empty when there is none. With
/// executable set, only files the user may execute count.
std::string SpawnFindFile(const std::string& dir, const std::string& name, bool executable);
