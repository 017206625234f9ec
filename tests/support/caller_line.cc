/*
 * Starts a program in a child process, waits for text in its output and ends it. ExecInChild turns
 * an already forked child into the program. WaitForText leaves the reading to a callback, which
 * has to append to the string it searches, and KillDoorUnlessEnded clears up whatever still runs.
 */
#include "support/caller_line.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

void ExecInChild(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd) {
  for (const std::string& e : env) {
    // Splits at the first "=", so "A=b=c" sets A to "b=c"; an entry without one removes that
    // variable.
    std::size_t eq = e.find('=');
    if (eq == std::string::npos) {
      unsetenv(e.c_str());
    } else {
      setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
  }
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
  std::vector<char*> pointers;
  for (const std::string& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
  pointers.push_back(nullptr);
  execv(pointers[0], pointers.data());
  // Reached only when execv failed. _exit skips the exit handlers and stdio buffers copied from
  // the parent, which would otherwise run or be written twice.
  _exit(127);
}

int64_t SteadyNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// "" stands alike for a timeout, the end of the input and an error.
std::string ReadReady(int fd, int wait_ms) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, wait_ms) <= 0) return "";
  char buffer[4096];
  ssize_t n = read(fd, buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

bool WaitForText(const std::string& received, std::size_t& matched, std::string_view text, int timeout_ms,
                 const std::function<void(int wait_ms)>& read_available) {
  int64_t deadline = SteadyNowMs() + timeout_ms;
  for (;;) {
    std::size_t at = received.find(text, matched);
    if (at != std::string::npos) {
      // The next search starts behind this match, so waiting twice for the same prompt needs it to
      // arrive twice.
      matched = at + text.size();
      return true;
    }
    // Looked at after the search, so text already received is found even with a timeout of 0.
    int64_t left = deadline - SteadyNowMs();
    if (left <= 0) return false;
    read_available(static_cast<int>(left < 100 ? left : 100));
  }
}

void KillDoorUnlessEnded(pid_t pid, bool ended) {
  // kill with 0 or -1 would signal a whole group or more, hence the test; waitpid then reaps the
  // child.
  if (pid > 0 && !ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}
