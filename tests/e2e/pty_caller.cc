#include "e2e/pty_caller.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "support/caller_line.h"

PtyCaller::PtyCaller() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
  slave_path_ = ptsname(master_);
  // Held open until the door has the line, so nothing sent early is lost, and
  // raw from the start, so nothing is echoed before the door sets its own mode.
  slave_ = open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios mode{};
  if (slave_ >= 0 && tcgetattr(slave_, &mode) == 0) {
    cfmakeraw(&mode);
    tcsetattr(slave_, TCSANOW, &mode);
  }
}

PtyCaller::~PtyCaller() {
  KillDoorUnlessEnded(pid_, exited_);
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

bool PtyCaller::Start(const std::vector<std::string>& args, const std::string& cwd,
                      const std::vector<std::string>& env, Line line) {
  if (master_ < 0 || slave_ < 0) return false;
  std::string out_path = outputs_ / "stdout", err_path = outputs_ / "stderr";
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    setsid();  // no controlling terminal: the door must not depend on one
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::string fossil = "COM1=" + slave_path_;
    if (line == Line::kInheritedFd) {
      dup2(slave_, 3);  // dup2 clears close-on-exec on the copy
      fossil = "COM1=fd:3";
    } else if (line == Line::kStdio) {
      dup2(slave_, 0);
      dup2(slave_, 1);
      fossil = "COM1=stdio";
    }
    setenv("FOSSIL", fossil.c_str(), 1);
    std::vector<std::string> argv{TESSARY_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    ExecInChild(argv, env, cwd);
  }
  return true;
}

void PtyCaller::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PtyCaller::ReadAvailable(int wait_ms) {
  if (master_ < 0) return;
  received_ += ReadReady(master_, wait_ms);
}

bool PtyCaller::WaitFor(std::string_view text, int timeout_ms) {
  return WaitForText(received_, matched_, text, timeout_ms, [this](int wait_ms) { ReadAvailable(wait_ms); });
}

void PtyCaller::HangUp() {
  ReadAvailable(0);
  if (master_ >= 0) close(master_);
  master_ = -1;
  // The harness's own copy of the slave would keep nothing alive, but the door
  // should be the only holder left.
  if (slave_ >= 0) close(slave_);
  slave_ = -1;
}

int PtyCaller::WaitExit(int timeout_ms) {
  if (exited_) return exit_code_;
  if (pid_ <= 0) return -1;
  int64_t deadline = SteadyNowMs() + timeout_ms;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exited_ = true;
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      ReadAvailable(0);
      return exit_code_;
    }
    if (SteadyNowMs() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      exited_ = true;
      return exit_code_ = -1;
    }
    // Keep the line drained so that a door writing a lot does not stall.
    ReadAvailable(50);
  }
}

std::string PtyCaller::LocalScreen() const { return ReadFile(outputs_ / "stdout").value_or(""); }
std::string PtyCaller::LocalErrors() const { return ReadFile(outputs_ / "stderr").value_or(""); }
