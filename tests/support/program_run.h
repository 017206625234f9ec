// Child runs of a test board: a program started with its own arguments,
// working directory, environment and standard input, waited for within a limit.
#pragma once

#include <string>
#include <vector>

/// What a program run left: its exit code (128 + signal when killed) and its output.
struct ProcessResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

/// Runs a program with arguments, in a working directory, with extra environment
/// ("NAME=value"; "NAME" alone removes it), feeding stdin. Waits at most timeout_s.
ProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::vector<std::string>& env, const std::string& stdin_bytes,
                         int timeout_s = 60);
