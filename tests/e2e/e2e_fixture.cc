/*
 * Lays out a small board on disk for each test, runs the door on it, and plays the caller's side
 * of a remote line. SetUp writes the board and saves the join file's text for later comparison.
 * RunLocal starts the door with DoorEnv, whose PATH begins with the test's bin directory, so
 * scripts must be added before the run that should find them. CallerProgram forks a relay, which
 * forks the actual program on a socket pair and copies bytes to and from the line; the program's
 * exit code comes back through the relay's own to Wait.
 */
#include "e2e/e2e_fixture.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace {

std::string Message(const std::string& group, const std::string& who, const std::string& subject) {
  return MessageFile({{"Path", "test!" + who},
                      {"From", who + "@test.example (Someone)"},
                      {"Newsgroups", group},
                      {"Subject", subject},
                      {"Date", "Mon, 21 Dec 2026 09:00:00 +0000"}},
                     "Text of " + subject + ".\n");
}

}  // namespace

void EndToEndTest::SetUp() {
  DoorTest::SetUp();
  board.WriteForums({"comp.foo", "local.chat /qn=chat"});
  board.WriteJoin("comp.foo 1\nlocal.chat 0\n");
  // Must follow WriteJoin, as tests take this text as the state before the door ran.
  join_before = Join();
  for (int n = 1; n <= 3; ++n) {
    board.PutMessage("comp.foo", std::to_string(n), Message("comp.foo", "ann", "Foo number " + std::to_string(n)));
  }
  for (int n = 1; n <= 2; ++n) {
    board.PutMessage("local.chat", std::to_string(n), Message("local.chat", "bob", "Chat number " + std::to_string(n)));
  }
  board.PutEmail(1, MessageFile({{"From", "sam@test.example (Sam)"},
                                 {"To", "JOE"},
                                 {"Subject", "Hello Joe"},
                                 {"Date", "Mon, 21 Dec 2026 09:05:00 +0000"}},
                                "Welcome, Joe.\n"));
  WriteFile(dir / "bulletins/welcome.txt", "Welcome to the test board.\n");
  WriteFile(dir / "bulletins/news.txt", "No news.\n");
  WriteFile(dir / "bulletins/bye.txt", "Goodbye.\n");
  WriteFile(dir / "hold/.keep", "");
  WriteConfig("QWKwelcome=" + dir.path() + "/bulletins/welcome.txt\n"
              "QWKnews=" + dir.path() + "/bulletins/news.txt\n"
              "QWKbye=" + dir.path() + "/bulletins/bye.txt\n");
  bin = dir / "bin";
  mkdir(bin.c_str(), 0777);
}

std::vector<std::string> EndToEndTest::DoorEnv() const {
  const char* path = getenv("PATH");
  // The first match on PATH wins: the test's scripts, then the shipped batch files, then the
  // system's programs.
  return {"TESSARY=" + board.ConfigFile(), "WAFFLE=" + board.StaticFile(), "COMSPEC",
          "PATH=" + bin + ":" + TESSARY_SOURCE_DIR + "/batch:" + (path ? path : "/usr/bin:/bin")};
}

ProcessResult EndToEndTest::RunLocal(const std::vector<std::string>& args, const std::string& keys) {
  std::vector<std::string> argv{TESSARY_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, dir.path(), DoorEnv(), keys, 20);
}

void EndToEndTest::AddProgram(const std::string& name, const std::string& script) {
  WriteScript(bin + "/" + name, script);
}

void EndToEndTest::AddRecordingHandOffs() {
  std::string record = dir / "handoff.rec";
  for (const char* name : {"rnews", "rmail"}) {
    // The braces put the heading and the copied standard input under one redirection, and >> keeps
    // earlier calls, so the record lists the hand-offs in order.
    AddProgram(name, std::string("{ echo \"== ") + name + " $*\"; cat; } >>" + record + "\n");
  }
}

std::string EndToEndTest::Recorded() const { return ReadFile(dir / "handoff.rec").value_or(""); }

std::string EndToEndTest::Unzip(const std::string& archive, const std::string& name) {
  std::string into = dir / name;
  mkdir(into.c_str(), 0777);
  RunProgram({"/usr/bin/env", "unzip", "-qq", "-o", archive, "-d", into}, dir.path(), {}, "", 10);
  return into;
}

void EndToEndTest::Zip(const std::string& archive,
                       const std::vector<std::pair<std::string, std::string>>& files) {
  std::string from = dir / "zip-source";
  mkdir(from.c_str(), 0777);
  // With -j zip stores bare file names, so zip-source does not appear in the archive.
  std::vector<std::string> argv{"/usr/bin/env", "zip", "-q", "-j", archive};
  for (const auto& [name, bytes] : files) {
    WriteFile(from + "/" + name, bytes);
    argv.push_back(from + "/" + name);
  }
  // zip adds to an archive that exists, so members of an earlier one would otherwise remain.
  std::remove(archive.c_str());
  RunProgram(argv, dir.path(), {}, "", 10);
  for (const auto& file : files) std::remove((from + "/" + file.first).c_str());
}

std::string EndToEndTest::Join() const { return ReadFile(board.JoinFile()).value_or("<none>"); }

void EndToEndTest::AddBigBulletin(std::size_t bytes) {
  std::string text;
  // A fixed seed gives the same text on every run. The characters run from '!' to 'z' (33 + 0 to
  // 89).
  uint32_t state = 12345;
  while (text.size() < bytes) {
    state = state * 1103515245u + 12345u;
    text += static_cast<char>('!' + (state >> 16) % 90);
    // The line break counts towards the size: the first line has 70 characters, later ones 69. The
    // text can end one byte over the size asked for.
    if (text.size() % 70 == 0) text += '\n';
  }
  WriteFile(dir / "bulletins/news.txt", text);
}

// A Refused directory kept in tmp makes this false as well.
bool EndToEndTest::WorkDirsGone() const { return ListDir(dir / "tmp").empty(); }

namespace {

// Copies bytes between the program's socket and the line until the program
// has ended and the line has been quiet for a moment; the program's exit code.
int Relay(int program_end, int line_fd, pid_t program) {
  char buffer[4096];
  int code = -1;
  bool ended = false;
  // Output may still be in the socket when the program ends, so copying goes on until five passes
  // in a row, each waiting at most 20 ms, have moved nothing.
  for (int quiet = 0; !ended || quiet < 5;) {
    pollfd fds[2] = {{program_end, POLLIN, 0}, {line_fd, POLLIN, 0}};
    int ready = poll(fds, 2, 20);
    bool moved = false;
    for (int i = 0; ready > 0 && i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        // Still -1 if the program is running, which tells the constructor to kill it. End of file
        // on the program's side just continues, as waitpid has yet to give the code.
        if (i == 1) return code;  // the door hung up
        continue;
      }
      moved = true;
      int to = i == 0 ? line_fd : program_end;
      // A write may take part of the buffer, so the rest is offered again; an error drops what
      // remains of this chunk.
      for (ssize_t done = 0; done < n;) {
        ssize_t w = write(to, buffer + done, static_cast<std::size_t>(n - done));
        if (w <= 0) break;
        done += w;
      }
    }
    quiet = moved ? 0 : quiet + 1;
    int status = 0;
    if (!ended && waitpid(program, &status, WNOHANG) == program) {
      ended = true;
      // Death by a signal follows the shell's convention: SIGKILL, 9, becomes 137.
      code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  return code;
}

}  // namespace

// The program talks through a socket and a relay process rather than on the
// pty itself: lrzsz flushes a tty it is given when it ends, and on the master
// side of a pty that flush throws away its own last bytes ("OO") before the
// door's program has read them. A caller's terminal program at the far end
// of a real line has no such effect on the board's side.
void ExecOnSocket(const std::vector<std::string>& argv, const std::string& cwd, int socket_fd) {
  if (socket_fd != 0) dup2(socket_fd, 0);
  dup2(0, 1);
  // Descriptors 0 and 1 now hold the socket; a further copy would keep it open after the program
  // closed both.
  if (socket_fd > 1) close(socket_fd);
  int quiet = open("/dev/null", O_WRONLY);
  if (quiet >= 0) dup2(quiet, 2);
  if (chdir(cwd.c_str()) != 0) _exit(126);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  // _exit skips the exit handlers and buffered output copied from the test process.
  _exit(127);
}

CallerProgram::CallerProgram(const std::vector<std::string>& argv, const std::string& cwd, int line_fd) {
  pid_ = fork();
  // The test process leaves here, with -1 if the fork failed, which Wait and Kill treat as nothing
  // to do. The child must not return into the test, so its paths end in _exit.
  if (pid_ != 0) return;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) _exit(125);
  pid_t program = fork();
  if (program == 0) {
    close(pair[0]);
    close(line_fd);
    ExecOnSocket(argv, cwd, pair[1]);
  }
  // While the relay held this end too, it would see no end of file when the program closes its
  // own.
  close(pair[1]);
  int code = Relay(pair[0], line_fd, program);
  if (code < 0) kill(program, SIGKILL);
  _exit(code < 0 ? 124 : code);
}

CallerProgram::~CallerProgram() { Kill(); }

int CallerProgram::Wait(int timeout_ms) {
  if (pid_ <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The process is reaped and its number may be reused, so Kill must no longer signal it.
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Tested after waitpid, so even a timeout of 0 catches a program that has already ended.
    if (std::chrono::steady_clock::now() >= deadline) {
      Kill();
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void CallerProgram::Kill() {
  if (pid_ <= 0) return;
  // The relay's process group is not its own: the program under it ends when
  // its socket closes.
  kill(pid_, SIGKILL);
  // Reaps the relay, so no zombie is left and its copy of the line is closed on return.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}
