#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/fossil_line.h"

namespace {

// Neither side is read while what it sends waits unsent beyond this.
constexpr std::size_t kMostWaiting = 64 * 1024;
constexpr int kSliceMs = 1000;
// Once the child has ended, what it wrote last still goes out for this long
// (the ZMODEM sender's closing "OO", say) and no longer.
constexpr int kDrainMs = 5000;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Writes what the descriptor takes now; false when it is gone.
bool SendSome(int fd, std::string& waiting) {
  while (!waiting.empty()) {
    ssize_t n = send(fd, waiting.data(), waiting.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      waiting.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
  return true;
}

// Reads what waits: >0 bytes, 0 none, -1 end or failure.
long ReadSome(int fd, unsigned char* buffer, std::size_t size) {
  ssize_t n = recv(fd, buffer, size, MSG_DONTWAIT);
  if (n > 0) return n;
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
  return -1;
}

// The descriptor renumbered from 32 up (close-on-exec), or as it was.
int MovedUp(int fd) {
  int high = fcntl(fd, F_DUPFD_CLOEXEC, 32);
  if (high < 0) return fd;
  close(fd);
  return high;
}

}  // namespace

struct LineRelay::Thread {
  std::thread thread;
};

LineRelay* LineRelay::Start(int line_fd, LineProtocol& protocol, std::string pending, int reserved_fd) {
  int pair[2], stop[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;
  if (pipe2(stop, O_CLOEXEC) != 0) {
    close(pair[0]);
    close(pair[1]);
    return nullptr;
  }
  // The relay's own descriptors keep out of the low numbers, which the
  // child's end needs.
  for (int* fd : {&pair[0], &stop[0], &stop[1]}) *fd = MovedUp(*fd);
  auto* relay = new LineRelay;
  relay->line_ = line_fd;
  relay->door_end_ = pair[0];
  relay->stop_read_ = stop[0];
  relay->stop_write_ = stop[1];
  relay->protocol_ = &protocol;
  relay->to_line_ = std::move(pending);
  // The child's end is the one descriptor children inherit; it stays blocking,
  // as transfer programs need. It takes the low number held for it (dup2
  // clears close-on-exec on the copy), else the lowest free one from 3.
  if (reserved_fd >= 0 && dup2(pair[1], reserved_fd) == reserved_fd) {
    close(pair[1]);
    pair[1] = reserved_fd;
    relay->reserved_ = true;
  } else if (int low = fcntl(pair[1], F_DUPFD, 3); low >= 0 && low < pair[1]) {
    close(pair[1]);
    pair[1] = low;
  } else if (low >= 0) {
    close(low);
  }
  fcntl(pair[1], F_SETFD, 0);
  relay->child_end_ = pair[1];
  relay->thread_ = new Thread{std::thread([relay] { relay->Run(); })};
  return relay;
}

bool LineRelay::Stop(LineRelay* relay) {
  // With the door's copy gone, the pair ends once the child's copies have. A
  // held number goes back to /dev/null, held again.
  int null = relay->reserved_ ? open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
  if (null >= 0 && dup3(null, relay->child_end_, O_CLOEXEC) == relay->child_end_) {
    close(null);
  } else {
    if (null >= 0) close(null);
    close(relay->child_end_);
  }
  char byte = 1;
  while (write(relay->stop_write_, &byte, 1) < 0 && errno == EINTR) {
  }
  relay->thread_->thread.join();
  delete relay->thread_;
  close(relay->door_end_);
  close(relay->stop_read_);
  close(relay->stop_write_);
  bool gone = relay->gone_;
  delete relay;
  return gone;
}

void LineRelay::Run() {
  std::string to_child;
  unsigned char buffer[4096];
  bool child_open = true, stopping = false;
  int64_t drain_until = 0;
  for (;;) {
    // Once told to stop: done when the child's end has closed and what it
    // wrote is out (or the caller gone), or when the drain's time is up.
    if (stopping && ((!child_open && (to_line_.empty() || gone_)) || NowMs() >= drain_until)) return;
    pollfd p[3] = {{line_, 0, 0}, {door_end_, 0, 0}, {stop_read_, POLLIN, 0}};
    if (!gone_) {
      if (to_child.size() < kMostWaiting && to_line_.size() < kMostWaiting && !stopping) p[0].events |= POLLIN;
      if (!to_line_.empty()) p[0].events |= POLLOUT;
    }
    if (child_open) {
      if (to_line_.size() < kMostWaiting || gone_) p[1].events |= POLLIN;
      if (!to_child.empty() && !stopping) p[1].events |= POLLOUT;
    }
    int wait = stopping ? static_cast<int>(drain_until - NowMs()) : kSliceMs;
    if (poll(p, 3, wait < 0 ? 0 : wait) < 0 && errno != EINTR) return;

    if (p[2].revents) {
      if (!stopping) drain_until = NowMs() + kDrainMs;
      stopping = true;
      char drop[16];
      (void)!read(stop_read_, drop, sizeof drop);
    }
    if (!gone_ && (p[0].revents & POLLIN)) {
      long n = ReadSome(line_, buffer, sizeof buffer);
      if (n < 0) {
        gone_ = true;
      } else if (n > 0) {
        protocol_->Decode(buffer, static_cast<std::size_t>(n), false, to_child, to_line_);
      }
    }
    if (!gone_ && (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p[0].revents & POLLIN)) gone_ = true;
    if (child_open && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      long n = ReadSome(door_end_, buffer, sizeof buffer);
      if (n < 0) {
        child_open = false;
      } else if (n > 0 && !gone_) {
        protocol_->Encode(buffer, static_cast<std::size_t>(n), to_line_);
      }
    }
    if (!gone_ && !to_line_.empty() && !SendSome(line_, to_line_)) gone_ = true;
    if (child_open && !to_child.empty() && !stopping && !SendSome(door_end_, to_child)) to_child.clear();
    if (gone_) {
      // The caller has gone: the child hears its line end at once.
      shutdown(door_end_, SHUT_RDWR);
      to_child.clear();
      to_line_.clear();
    }
  }
}
