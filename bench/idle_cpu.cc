// CPU used by a door waiting at the menu prompt: a remote caller on a
// pseudo-terminal and a local caller on a terminal keyboard, each idle for 10
// seconds, against a floor run that quits at once (same board, same run).
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "session/door_flow.h"

namespace {

// Serves both as the sleep at the prompt and as the divisor in Report, so the share of a core
// stays right when it changes.
constexpr int kIdleSeconds = 10;
// Must match the door's output byte for byte; otherwise WaitForText runs out its 10 seconds and
// the run counts as failed.
constexpr char kPrompt[] = "Selection [D,t,r,u,k,q,h] -> ";

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::string MakeBoard() {
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/tessary-idle-XXXXXX";
  std::string dir = mkdtemp(pattern);
  // mkdir makes one level at a time, so each parent stands before its children.
  for (const char* sub : {"/waffle", "/waffle/system", "/waffle/user", "/waffle/user/JOE", "/news", "/tmp"})
    mkdir((dir + sub).c_str(), 0777);
  Write(dir + "/waffle/system/static", "user: " + dir + "/waffle/user\nforums: forums\nnetnews: %A (%W)\n");
  Write(dir + "/waffle/system/forums", "DEFAULT /dir=" + dir + "/news\n");
  Write(dir + "/waffle/user/JOE/JOIN", "");
  Write(dir + "/tessary.cfg", "BBSid=BENCH\nScanDir=" + dir + "/tmp\nMsgDir=" + dir + "/tmp\nCompDir=" + dir +
                                  "/tmp\nLocalQWKDir=" + dir + "/tmp\nLogFile=" + dir + "/tessary.log\n"
                                  "MaxMsgsPer=100\nMaxMsgsTotal=500\n");
  return dir;
}

struct Usage {
  double cpu_seconds = 0;
  long peak_kb = 0;
  bool ok = false;
};

// Gathers everything read so far, so text split across two reads is still found. Polling in 100 ms
// slices lets the deadline be checked while the door is silent. Returns false on timeout, end of
// file or a read error; whatever arrived after the match in the same read is dropped.
bool WaitForText(int fd, const std::string& text, int timeout_ms) {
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

// One run of the door: remote on COM1 or local, idle for the given seconds at
// the prompt, then Q.
Usage RunOnce(const std::string& board, bool remote, int idle_seconds) {
  Usage usage;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) || unlockpt(master)) return usage;
  std::string slave_path = ptsname(master);
  // The parent keeps its own slave descriptor until the end: on Linux, reading the master fails
  // once no slave is open.
  int slave = open(slave_path.c_str(), O_RDWR | O_NOCTTY);
  termios mode{};
  tcgetattr(slave, &mode);
  // Raw mode, set before the fork, lets a single "q" through without a newline and stops the
  // terminal echoing it into the output being searched.
  cfmakeraw(&mode);
  tcsetattr(slave, TCSANOW, &mode);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int null = open("/dev/null", O_RDWR);
    if (remote) {
      dup2(null, 0);
      dup2(null, 1);
      // The remote door gets no terminal on its standard streams and has to open the slave by this
      // path.
      setenv("FOSSIL", ("COM1=" + slave_path).c_str(), 1);
    } else {
      dup2(slave, 0);
      dup2(slave, 1);
    }
    dup2(null, 2);
    close(master);
    close(slave);
    setenv("TESSARY", (board + "/tessary.cfg").c_str(), 1);
    setenv("WAFFLE", (board + "/waffle/system/static").c_str(), 1);
    if (chdir(board.c_str()) != 0) _exit(126);
    const char* argv[] = {"tessary", "/UJOE", remote ? "/P1" : "/P0", "Joe", nullptr};
    // _exit skips the exit handlers and stdio buffers that the child copied from the benchmark.
    _exit(RunDoor(4, argv));
  }
  bool prompted = WaitForText(master, kPrompt, 10000);
  if (prompted) std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
  if (write(master, "q", 1) != 1) prompted = false;
  WaitForText(master, "Returning to Waffle", 10000);
  int status = 0;
  rusage ru{};
  // wait4 gives the usage of this one child, where RUSAGE_CHILDREN would add up all the runs so
  // far.
  wait4(pid, &status, 0, &ru);
  close(master);
  close(slave);
  usage.cpu_seconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                      static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  usage.peak_kb = ru.ru_maxrss;
  usage.ok = prompted && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return usage;
}

// With a floor of 0.02 s and an idle run of 0.05 s, the extra is 0.03 s, which is 0.3% of a core
// over 10 seconds, and the ratio is 2.5.
void Report(const char* name, const Usage& floor, const Usage& idle) {
  double extra = idle.cpu_seconds - floor.cpu_seconds;
  // The floor is the whole cost of a run that quits at once; clamp it to the
  // kernel's accounting grain so the ratio stays finite.
  double base = floor.cpu_seconds > 0.001 ? floor.cpu_seconds : 0.001;
  std::printf("%-6s floor %.4f s CPU; idle %d s %.4f s CPU; extra %.4f s (%.3f%% of one core); "
              "ratio to floor %.2f; peak %ld KiB%s\n",
              name, floor.cpu_seconds, kIdleSeconds, idle.cpu_seconds, extra,
              100.0 * extra / kIdleSeconds, idle.cpu_seconds / base, idle.peak_kb,
              floor.ok && idle.ok ? "" : " (a run failed)");
}

}  // namespace

int main() {
  std::string board = MakeBoard();
  // Each kind of caller is compared with its own floor, since their start-up work may differ.
  for (bool remote : {true, false}) {
    Usage floor = RunOnce(board, remote, 0);
    Usage idle = RunOnce(board, remote, kIdleSeconds);
    Report(remote ? "remote" : "local", floor, idle);
  }
  std::error_code ignored;
  std::filesystem::remove_all(board, ignored);
  return 0;
}
