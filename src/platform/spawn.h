// Starting child programs and waiting for them, as the DOS EXEC service and a
// spawn kit did: an argument vector goes to the program as it is, never
// through a shell.
#pragma once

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

/// Runs program with argv (argv[0] included) and waits for it. Returns its exit
/// code (128 + the signal when a signal ended it), or -1 with errno set to the
/// error of the call that failed (the start of the program or a redirection).
/// SIGPIPE and SIGHUP are back at their defaults in the child.
int SpawnAndWait(const std::string& program, const std::vector<std::string>& argv,
                 const SpawnRedirect& redirect = {});

/// The directory that holds the running program's binary, without a trailing
/// slash; empty when it cannot be found.
std::string SpawnOwnDirectory();

/// The real name of a regular file called name in dir, letter case ignored (the
/// name as written when it exists as it is); empty when there is none. With
/// executable set, only files the user may execute count.
std::string SpawnFindFile(const std::string& dir, const std::string& name, bool executable);
