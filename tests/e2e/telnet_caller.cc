/*
 * Plays the caller's end of a telnet connection to a real door process. The object makes both ends
 * of a loopback connection itself, then starting the door hands one end over and closes the
 * parent's copy. What arrives goes through a single telnet parser, which answers option requests
 * and passes plain data on, either to the received text or to a transfer program being relayed.
 * The parser's state lives in the object, so a command split between two reads, or between a
 * prompt and a transfer, is still recognised.
 */
#include "e2e/telnet_caller.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "e2e/e2e_fixture.h"
#include "support/caller_line.h"

namespace {

constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
constexpr unsigned char kBinary = 0, kEcho = 1, kSga = 3;
// kData must stay first: the header starts state_ at 0, and parsing has to begin in plain data.
enum { kData, kAfterIac, kOption, kSub, kSubIac };

// The telnet form of the caller's bytes: FFh doubled and, outside binary,
// every CR followed by NUL (CR NUL LF is still CR and LF).
std::string Escaped(std::string_view bytes, bool binary) {
  std::string out;
  for (char c : bytes) {
    out += c;
    // The cast matters where char is signed: there FFh is -1 and would never equal 255.
    if (static_cast<unsigned char>(c) == kIac) out += c;
    if (c == '\r' && !binary) out += '\0';
  }
  return out;
}

}  // namespace

// One thread can play both sides because the kernel completes the connect from the listen backlog
// before accept4 is called. The port is left at 0 in the bind, so the system picks a free one and
// getsockname writes it into address for the connect. A failure isn't reported here; a descriptor
// stays at -1 and Start returns false.
TelnetCaller::TelnetCaller(bool binary) : binary_(binary) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener >= 0) close(listener);
    return;
  }
  line_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval bound{10, 0};
  if (line_ >= 0) setsockopt(line_, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
  if (line_ >= 0 && connect(line_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 5000) == 1) door_end_ = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  }
  close(listener);
}

TelnetCaller::~TelnetCaller() {
  KillDoorUnlessEnded(pid_, exited_);
  if (line_ >= 0) close(line_);
  if (door_end_ >= 0) close(door_end_);
}

// Works once per object, since door_end_ is given up on success and a second call returns false.
// In the child, a failed open ends with 126.
bool TelnetCaller::Start(const std::vector<std::string>& args, const std::string& cwd,
                         const std::vector<std::string>& env) {
  if (line_ < 0 || door_end_ < 0) return false;
  std::string out_path = outputs_ / "output";
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    setsid();
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    // Both outputs share one open file and so one write position; neither overwrites the other's
    // text.
    dup2(out, 1);
    dup2(out, 2);
    dup2(door_end_, 3);  // dup2 clears close-on-exec on the copy
    // Descriptor 3 is the door's socket by now, so only numbers above it may be closed.
    if (in > 3) close(in);
    if (out > 3) close(out);
    unsetenv("FOSSIL");
    std::vector<std::string> argv{TESSARY_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    ExecInChild(argv, env, cwd);
  }
  // With the parent's copy closed, the connection can end when the door does.
  close(door_end_);
  door_end_ = -1;
  return true;
}

// Repeats until all is sent, as send may take only part. An error or an expired send timeout drops
// the rest silently, and MSG_NOSIGNAL keeps a closed connection from killing the test with
// SIGPIPE.
void TelnetCaller::SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void TelnetCaller::Send(std::string_view keys) { SendAll(line_, Escaped(keys, binary_)); }

void TelnetCaller::SendRaw(std::string_view bytes) { SendAll(line_, bytes); }

// What a terminal program would do: binary both ways, the door's echo and
// go-ahead suppression taken, everything else refused; a request already
// agreed to is not answered again.
void TelnetCaller::Take(const char* bytes, std::size_t size, std::string& data) {
  std::string answers;
  for (std::size_t i = 0; i < size; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    switch (state_) {
      case kData:
        if (b == kIac) {
          state_ = kAfterIac;
        } else if (!(after_cr_ && b == 0 && !agreed_[0][kBinary])) {
          data += static_cast<char>(b);
        }
        after_cr_ = b == '\r';
        break;
      case kAfterIac:
        state_ = kData;
        if (b == kIac) {
          data += static_cast<char>(kIac);
          after_cr_ = false;
        } else if (b == kDo || b == kDont || b == kWill || b == kWont) {
          verb_ = b;
          state_ = kOption;
        } else if (b == kSb) {
          state_ = kSub;
        }
        break;
      case kOption: {
        state_ = kData;
        commands_ += {static_cast<char>(kIac), static_cast<char>(verb_), static_cast<char>(b)};
        // [0]: the door's side (WILL/WONT), [1]: the caller's (DO/DONT).
        const int side = verb_ == kWill || verb_ == kWont ? 0 : 1;
        // Binary is judged alike for both sides, echo and go-ahead suppression only as the door's
        // offer. WILL ECHO (251, 1) gives side 0 and the answer DO ECHO; DO ECHO gives side 1 and
        // is refused with WONT ECHO.
        const bool wanted = b == kBinary ? binary_ : side == 0 && (b == kEcho || b == kSga);
        const bool enable = verb_ == kWill || verb_ == kDo;
        unsigned char reply = 0;
        if (enable && wanted && !agreed_[side][b]) {
          agreed_[side][b] = true;
          reply = side == 0 ? kDo : kWill;
        } else if (enable && !wanted) {
          reply = side == 0 ? kDont : kWont;
        } else if (!enable && agreed_[side][b]) {
          agreed_[side][b] = false;
          reply = side == 0 ? kDont : kWont;
        }
        if (reply != 0) answers += {static_cast<char>(kIac), static_cast<char>(reply), static_cast<char>(b)};
        break;
      }
      case kSub:
        if (b == kIac) state_ = kSubIac;
        break;
      case kSubIac:
        // Only IAC SE ends a subnegotiation; a doubled FFh inside it leads back to skipping.
        state_ = b == kSe ? kData : kSub;
        break;
    }
  }
  if (!answers.empty()) SendAll(line_, answers);
}

void TelnetCaller::ReadAvailable(int wait_ms) {
  std::string bytes = ReadReady(line_, wait_ms);
  if (!bytes.empty()) Take(bytes.data(), bytes.size(), received_);
}

bool TelnetCaller::WaitFor(std::string_view text, int timeout_ms) {
  // received_ only ever grows, so the position kept in matched_ stays valid between calls.
  return WaitForText(received_, matched_, text, timeout_ms, [this](int wait_ms) { ReadAvailable(wait_ms); });
}

// Lasts the full time even if the door is silent. matched_ is not moved, so a later WaitFor can
// still find text that arrived here.
std::string TelnetCaller::ReadFor(int ms) {
  std::size_t from = received_.size();
  for (int64_t deadline = SteadyNowMs() + ms; SteadyNowMs() < deadline;) ReadAvailable(20);
  return received_.substr(from);
}

// The program talks over a socket pair while this loop translates between it and the telnet line.
// Data from the door goes to the program and not into received_, so WaitFor never sees it. If the
// fork fails, the loop is skipped and -1 returned.
int TelnetCaller::RunProgram(const std::vector<std::string>& argv, const std::string& cwd, int timeout_ms) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
  pid_t program = fork();
  if (program == 0) ExecOnSocket(argv, cwd, pair[1]);
  close(pair[1]);
  // Every send is bounded: a side that stops reading holds the caller 10 s at most.
  timeval bound{10, 0};
  setsockopt(pair[0], SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
  int code = -1;
  std::string to_program;
  char buffer[4096];
  for (int64_t deadline = SteadyNowMs() + timeout_ms; program > 0 && SteadyNowMs() < deadline;) {
    int status = 0;
    if (waitpid(program, &status, WNOHANG) == program) {
      code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      // Marks the program as reaped, so the kill after the loop is left for a timeout.
      program = -1;
      // What the program wrote last still goes to the door.
      for (ssize_t n; (n = recv(pair[0], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
        SendAll(line_, Escaped(std::string_view(buffer, static_cast<std::size_t>(n)), binary_));
      }
      break;
    }
    pollfd p[2] = {{line_, POLLIN, 0}, {pair[0], POLLIN, 0}};
    // The 20 ms limit brings the loop back to waitpid and the deadline even when neither side has
    // anything to say.
    if (poll(p, 2, 20) <= 0) continue;
    if (p[0].revents & POLLIN) {
      ssize_t n = recv(line_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) Take(buffer, static_cast<std::size_t>(n), to_program);
      SendAll(pair[0], to_program);
      to_program.clear();
    }
    if (p[1].revents & (POLLIN | POLLHUP)) {
      ssize_t n = read(pair[0], buffer, sizeof buffer);
      if (n > 0) SendAll(line_, Escaped(std::string_view(buffer, static_cast<std::size_t>(n)), binary_));
    }
  }
  if (program > 0) {
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
  }
  close(pair[0]);
  return code;
}

// The first result is kept, as a process can be reaped only once: later calls return the same
// code, or -1 if the door had to be killed. Death by a signal gives 128 plus its number, so
// SIGTERM (15) gives 143.
int TelnetCaller::WaitExit(int timeout_ms) {
  if (exited_) return exit_code_;
  if (pid_ <= 0) return -1;
  for (int64_t deadline = SteadyNowMs() + timeout_ms;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit_code_;
    }
    if (SteadyNowMs() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      exited_ = true;
      return -1;
    }
    ReadAvailable(50);  // the door's last words are read, so it is never held by a full line
  }
}

std::string TelnetCaller::LocalOutput() const { return ReadFile(outputs_ / "output").value_or(""); }
