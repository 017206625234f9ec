#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/clock.h"
#include "platform/dos_env.h"
#include "platform/dos_name.h"
#include "platform/spawn.h"

static_assert(kSpawnEndedAtFileBound == 128 + SIGXFSZ);

extern char** environ;

namespace {

bool Usable(const std::string& path, bool executable) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return !executable || access(path.c_str(), X_OK) == 0;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

int Fail(int error) {
  DosNoteError(error);
  errno = error;
  return -1;
}

// How long one wait for the child lasts in the kernel before the clock is
// read again, and how long a group sent SIGTERM has before SIGKILL.
constexpr int kWaitSliceMs = 50;
constexpr int kTermGraceMs = 1000;

// Waits in the kernel up to ms for the child to end (its pidfd readable).
void WaitForExit(int pid_fd, int ms) {
  if (pid_fd < 0) {
    usleep(static_cast<useconds_t>(ms) * 1000);
    return;
  }
  pollfd p{pid_fd, POLLIN, 0};
  poll(&p, 1, ms);
}

bool Reaped(pid_t pid, int& status) {
  for (;;) {
    pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) return true;
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

// Ends the child's whole process group: whatever it started goes with it.
void EndGroup(pid_t pid, int pid_fd, int& status) {
  kill(-pid, SIGTERM);
  for (int waited = 0; waited < kTermGraceMs && !Reaped(pid, status); waited += kWaitSliceMs) {
    WaitForExit(pid_fd, kWaitSliceMs);
  }
  kill(-pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Waits for the child, on the session clock when its time is bounded.
int WaitBounded(pid_t pid, SpawnLimits* limits) {
  int status = 0;
  if (limits == nullptr || limits->time_ms < 0) {
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return -1;
    }
    return status;
  }
  int pid_fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  const int64_t start = ClockMilliseconds();
  // A child with time left is waited for before it is first looked at: one
  // just started has not ended yet, or ends the wait at once.
  for (bool just_started = limits->time_ms > 0; just_started || !Reaped(pid, status); just_started = false) {
    if (static_cast<int64_t>(static_cast<int32_t>(ClockMilliseconds() - start)) >= limits->time_ms) {
      limits->timed_out = true;
      EndGroup(pid, pid_fd, status);
      break;
    }
    WaitForExit(pid_fd, kWaitSliceMs);
  }
  if (pid_fd >= 0) close(pid_fd);
  return status;
}

// The file-size bound is the door's own limit for the moment of the spawn;
// the child inherits it and the door has it back at once.
class FileSizeBound {
 public:
  explicit FileSizeBound(const SpawnLimits* limits) {
    if (limits == nullptr || limits->file_bytes < 0 || getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
    rlimit bound = saved_;
    rlim_t wanted = static_cast<rlim_t>(limits->file_bytes);
    bound.rlim_cur = saved_.rlim_max == RLIM_INFINITY || wanted < saved_.rlim_max ? wanted : saved_.rlim_max;
    set_ = setrlimit(RLIMIT_FSIZE, &bound) == 0;
  }
  ~FileSizeBound() {
    if (set_) setrlimit(RLIMIT_FSIZE, &saved_);
  }
  FileSizeBound(const FileSizeBound&) = delete;
  FileSizeBound& operator=(const FileSizeBound&) = delete;

 private:
  rlimit saved_{};
  bool set_ = false;
};

// The redirections are opened before the start rather than in the child so
// that a missing input file is reported with its own error number. False with
// errno set, nothing left open, when one cannot be opened.
bool OpenRedirections(const SpawnRedirect& redirect, int& in_fd, int& out_fd) {
  in_fd = -1;
  out_fd = -1;
  if (!redirect.input.empty()) {
    in_fd = open(redirect.input.c_str(), O_RDONLY | O_CLOEXEC);
    if (in_fd < 0) return false;
  }
  if (!redirect.output.empty()) {
    out_fd = open(redirect.output.c_str(), O_WRONLY | O_CREAT | (redirect.append ? O_APPEND : O_TRUNC) | O_CLOEXEC, 0666);
    if (out_fd < 0) {
      int error = errno;
      if (in_fd >= 0) close(in_fd);
      errno = error;
      return false;
    }
  }
  return true;
}

// The door ignores these two to notice a lost caller by polling; a child
// inherits ignored signals, and sz/rz must die of a hang-up as usual.
sigset_t DefaultSignals() {
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGHUP);
  sigaddset(&defaults, SIGXFSZ);
  return defaults;
}

std::vector<char*> ArgumentVector(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  return args;
}

}  // namespace

int SpawnReplace(const std::string& program, const std::vector<std::string>& argv, const SpawnRedirect& redirect) {
  int in_fd = -1, out_fd = -1;
  if (!OpenRedirections(redirect, in_fd, out_fd)) return Fail(errno);
  if ((in_fd >= 0 && dup2(in_fd, 0) < 0) || (out_fd >= 0 && dup2(out_fd, 1) < 0)) return Fail(errno);
  if (in_fd >= 0) close(in_fd);
  if (out_fd >= 0) close(out_fd);
  for (int signal_number : {SIGPIPE, SIGHUP, SIGXFSZ}) signal(signal_number, SIG_DFL);
  sigset_t no_mask;
  sigemptyset(&no_mask);
  sigprocmask(SIG_SETMASK, &no_mask, nullptr);
  std::vector<char*> args = ArgumentVector(argv);
  execve(program.c_str(), args.data(), environ);
  return Fail(errno);
}

int SpawnAndWait(const std::string& program, const std::vector<std::string>& argv,
                 const SpawnRedirect& redirect, SpawnLimits* limits) {
  int in_fd = -1, out_fd = -1;
  if (!OpenRedirections(redirect, in_fd, out_fd)) return Fail(errno);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  if (in_fd >= 0) posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  sigset_t defaults = DefaultSignals();
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t no_mask;
  sigemptyset(&no_mask);
  posix_spawnattr_setsigmask(&attributes, &no_mask);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (limits == nullptr || limits->own_session) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attributes, flags);

  std::vector<char*> args = ArgumentVector(argv);
  pid_t pid = 0;
  int error = 0;
  {
    FileSizeBound bound(limits);
    error = posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (in_fd >= 0) close(in_fd);
  if (out_fd >= 0) close(out_fd);
  if (error != 0) return Fail(error);

  if (limits != nullptr) limits->timed_out = false;
  int status = WaitBounded(pid, limits);
  if (status < 0) return Fail(errno);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

int SpawnRemoveChildFile(const std::string& host_path) { return unlink(host_path.c_str()) == 0 ? 0 : Fail(errno); }

std::string SpawnOwnDirectory() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  std::string own(path, static_cast<size_t>(n));
  size_t slash = own.find_last_of('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : own.substr(0, slash);
}

std::string SpawnFindFile(const std::string& dir, const std::string& name, bool executable) {
  if (name.empty() || name.find('/') != std::string::npos) return "";
  std::string exact = Join(dir, name);
  if (Usable(exact, executable)) return exact;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return "";
  std::string found;
  while (dirent* e = readdir(d)) {
    if (!DosSameName(name, e->d_name)) continue;
    std::string candidate = Join(dir, e->d_name);
    if (Usable(candidate, executable)) {
      found = candidate;
      break;
    }
  }
  closedir(d);
  return found;
}
