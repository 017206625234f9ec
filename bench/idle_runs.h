// CPU used by the door waiting at the menu prompt: the real door (this program
// started again as "door") for a remote caller on a pseudo-terminal and for a
// local caller whose keyboard is a terminal, each left idle at the prompt and
// then sent Q; the floor is the same run sent Q at once.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "child_run.h"

namespace idle {

constexpr char kPrompt[] = "Selection [D,t,r,u,k,q,h] -> ";

inline bool WaitForText(int fd, const std::string& text, int timeout_ms) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    got.append(buffer, static_cast<size_t>(n));
    if (got.find(text) != std::string::npos) return true;
  }
  return false;
}

/// One run of the door on the board: remote on COM1 or local, idle for the
/// given seconds at the prompt, then Q. The figures are the door process's own.
inline PieceResult RunOnce(const std::string& board, bool remote, int idle_seconds) {
  PieceResult usage;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) || unlockpt(master)) return usage;
  std::string slave_path = ptsname(master);
  int slave = open(slave_path.c_str(), O_RDWR | O_NOCTTY);
  termios mode{};
  tcgetattr(slave, &mode);
  cfmakeraw(&mode);
  tcsetattr(slave, TCSANOW, &mode);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int null = open("/dev/null", O_RDWR);
    if (remote) {
      dup2(null, 0);
      dup2(null, 1);
      setenv("FOSSIL", ("COM1=" + slave_path).c_str(), 1);
    } else {
      dup2(slave, 0);
      dup2(slave, 1);
    }
    dup2(null, 2);
    close(master);
    close(slave);
    setenv("TESSARY", (board + "/tessary.cfg").c_str(), 1);
    setenv("WAFFLE", (board + "/system/static").c_str(), 1);
    if (chdir(board.c_str()) != 0) _exit(126);
    execl("/proc/self/exe", "door", "door", "/UJOE", remote ? "/P1" : "/P0", "Joe", static_cast<char*>(nullptr));
    _exit(127);
  }
  bool prompted = WaitForText(master, kPrompt, 10000);
  if (prompted) std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
  if (write(master, "q", 1) != 1) prompted = false;
  WaitForText(master, "Returning to Waffle", 10000);
  usage.ok = prompted;
  usage.seconds = idle_seconds;
  FinishPiece(pid, usage);
  close(master);
  close(slave);
  return usage;
}

}  // namespace idle
