#include "test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_env.h"
#include "platform/fossil.h"
#include "session/door_flow.h"

namespace {

void RemoveTree(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    chmod(path.c_str(), 0700);
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        RemoveTree(path + "/" + name);
      }
      closedir(d);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

void MakeDirs(const std::string& path) {
  for (size_t pos = 1; pos != std::string::npos;) {
    pos = path.find('/', pos + 1);
    mkdir(path.substr(0, pos).c_str(), 0777);
  }
}

}  // namespace

ScopedTempDir::ScopedTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tessary-test-XXXXXX";
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) std::abort();
  path_ = made;
}

ScopedTempDir::~ScopedTempDir() { RemoveTree(path_); }

void WriteFile(const std::string& path, const std::string& bytes) {
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) MakeDirs(path.substr(0, slash));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

ProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::vector<std::string>& env, const std::string& stdin_bytes,
                         int timeout_s) {
  ProcessResult result;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    for (const std::string& e : env) {
      size_t eq = e.find('=');
      if (eq == std::string::npos) {
        unsetenv(e.c_str());
      } else {
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
      }
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  if (stdin_bytes.empty()) {
    close(in_pipe[1]);
    in_pipe[1] = -1;
  }
  time_t deadline = time(nullptr) + timeout_s;
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    pollfd fds[3];
    int n = 0;
    if (out_open) fds[n++] = {out_pipe[0], POLLIN, 0};
    if (err_open) fds[n++] = {err_pipe[0], POLLIN, 0};
    if (in_pipe[1] >= 0) fds[n++] = {in_pipe[1], POLLOUT, 0};
    int left = static_cast<int>(deadline - time(nullptr));
    if (left <= 0 || poll(fds, n, left * 1000) <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == in_pipe[1]) {
        ssize_t w = write(in_pipe[1], stdin_bytes.data() + written, stdin_bytes.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if (w < 0 || written == stdin_bytes.size()) {
          close(in_pipe[1]);
          in_pipe[1] = -1;
        }
        continue;
      }
      char buf[4096];
      ssize_t r = read(fds[i].fd, buf, sizeof buf);
      std::string& sink = fds[i].fd == out_pipe[0] ? result.out : result.err;
      if (r > 0) {
        sink.append(buf, static_cast<size_t>(r));
      } else {
        (fds[i].fd == out_pipe[0] ? out_open : err_open) = false;
      }
    }
  }
  if (in_pipe[1] >= 0) close(in_pipe[1]);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

namespace {
std::string saved_cwd;
}

void DoorTest::SetUp() {
  ResetDoor();
  ClockInstall(&clock);
  ConsoleInstall(&console);
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd)) saved_cwd = cwd;
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  clock.SetLocalTime(2026, 12, 21, 1, 10, 49, 25);  // Monday 21 December 2026, 10:49:25
  WriteFile(dir / "waffle/system/static",
            "user: " + dir.path() + "/waffle/user\n"
            "forums: forums\n"
            "netnews: %A (%W)\n");
  WriteFile(dir / "waffle/system/forums", "DEFAULT /dir=" + dir.path() + "/news\ncomp.foo\n");
  WriteFile(dir / "waffle/user/JOE/JOIN", "comp.foo 0\n");
  mkdir((dir / "tmp").c_str(), 0777);
  WriteConfig();
  DosSetEnv("TESSARY", dir / "tessary.cfg");
  DosSetEnv("WAFFLE", dir / "waffle/system/static");
}

void DoorTest::TearDown() {
  ClockInstall(nullptr);
  ConsoleInstall(nullptr);
  FossilInstall(nullptr);
  DosSetEnv("TESSARY", std::nullopt);
  DosSetEnv("WAFFLE", std::nullopt);
  ResetDoor();
  if (!saved_cwd.empty()) (void)chdir(saved_cwd.c_str());
}

void DoorTest::WriteConfig(const std::string& extra_lines) {
  WriteFile(dir / "tessary.cfg",
            "BBSname=Test Board\n"
            "BBSlocation=Testville\n"
            "BBSphone=555-0100\n"
            "BBSsysop=Jane Doe\n"
            "BBSid=TESTBBS\n"
            "ScanDir=" + dir.path() + "/tmp\n"
            "MsgDir=" + dir.path() + "/tmp\n"
            "CompDir=" + dir.path() + "/tmp\n"
            "LocalQWKDir=" + dir.path() + "/hold\n"
            "LogFile=" + dir.path() + "/tessary.log\n"
            "MaxMsgsPer=100\n"
            "MaxMsgsTotal=500\n" + extra_lines);
}

int DoorTest::RunDoorWith(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"tessary"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return RunDoor(static_cast<int>(argv.size()), argv.data());
}

std::string DoorTest::Log() const { return ReadFile(dir / "tessary.log").value_or(""); }
