// Runs one measured piece of the benchmark in a process of its own, so that the
// peak memory the kernel reports for it (ru_maxrss) is that piece's alone. The
// piece is this same program started again with the piece's name; it reports
// its own timed section on standard output as "seconds <x>" and may add a
// "note <text>" line.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

struct PieceResult {
  bool ok = false;
  double seconds = 0;  // the piece's own timed section
  double cpu = 0;      // user + system CPU of the whole process
  long peak_kb = 0;    // ru_maxrss of the process
  std::string note;
};

/// Sets up the child (standard handles, environment) between fork and exec.
struct ChildSetup {
  std::vector<std::pair<std::string, std::string>> environment;
  int input = -1;   // becomes standard input when set
  int output = -1;  // becomes standard output when set, instead of the report pipe
};

inline double RusageCpu(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

/// Starts this program again with the arguments; returns the pid, and the read
/// end of the report pipe through report (-1 when setup.output is used).
inline pid_t StartPiece(const std::vector<std::string>& args, const ChildSetup& setup, int& report) {
  int pipe_ends[2] = {-1, -1};
  if (setup.output < 0 && pipe(pipe_ends) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    if (setup.input >= 0) dup2(setup.input, 0);
    dup2(setup.output >= 0 ? setup.output : pipe_ends[1], 1);
    if (pipe_ends[0] >= 0) close(pipe_ends[0]);
    for (const auto& [name, value] : setup.environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    std::string self = "/proc/self/exe";
    argv.push_back(self.data());
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  if (pipe_ends[1] >= 0) close(pipe_ends[1]);
  report = pipe_ends[0];
  return pid;
}

/// Waits for the piece and fills the figures the kernel keeps for it.
inline void FinishPiece(pid_t pid, PieceResult& result) {
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return;
  result.cpu = RusageCpu(usage);
  result.peak_kb = usage.ru_maxrss;
  result.ok = result.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// Runs a piece to its end and reads its report.
inline PieceResult RunPiece(const std::vector<std::string>& args, const ChildSetup& setup = {}) {
  PieceResult result;
  int report = -1;
  pid_t pid = StartPiece(args, setup, report);
  if (pid < 0) return result;
  std::string text;
  char buffer[4096];
  for (ssize_t n; report >= 0 && (n = read(report, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  if (report >= 0) close(report);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("seconds ", 0) == 0) {
      result.seconds = std::atof(line.c_str() + 8);
      result.ok = true;
    } else if (line.rfind("note ", 0) == 0) {
      result.note = line.substr(5);
    }
  }
  FinishPiece(pid, result);
  return result;
}
