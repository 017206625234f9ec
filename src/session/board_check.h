// `tessary --check`: reads the board as the door would (environment,
// configuration file, static file, forums files, with /U the caller's files)
// and prints one line for each thing that would make a run go wrong.
#pragma once

/// argv[0] is "--check", the door's own switches follow. Returns the exit
/// code: 0 when nothing is wrong, 1 otherwise.
int RunBoardCheck(int argc, const char* const* argv);
