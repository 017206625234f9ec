#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/fossil_line.h"

namespace {

// A caller's connected socket, passed to the door already open; raw, or
// speaking a line protocol (telnet).
class SocketLine : public FossilLine {
 public:
  SocketLine(int in, int out, std::string name) : FossilLine(in, out, std::move(name)) {}

  // A protocol line is never handed to a child as it is: the child gets a
  // relay's end and the relay speaks the protocol for it.
  void Release() override { StartRelay(); }

  void Acquire() override {
    // Transfer programs share the open file description and fail at once on
    // a non-blocking one.
    int flags = fcntl(in_, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK)) fcntl(in_, F_SETFL, flags & ~O_NONBLOCK);
  }

  void SetDtr(bool raise) override {
    if (raise) return;
    // A plain close would not hang up while a child still holds a copy.
    shutdown(in_, SHUT_RDWR);
    MarkLost();
  }

  void PurgeOutput() override {}  // bytes handed to the kernel cannot be recalled

 protected:
  long ReadReady(unsigned char* buffer, unsigned long size) override {
    ssize_t n = recv(in_, buffer, size, MSG_DONTWAIT);
    if (n > 0) return n;
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    return -1;
  }

  long WriteSome(const unsigned char* bytes, unsigned long size) override {
    ssize_t n = send(out_, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return n;
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;  // EPIPE, ECONNRESET: the caller has gone
  }

  void DiscardPendingInput() override {
    unsigned char buffer[512];
    DiscardBounded([&] { return recv(in_, buffer, sizeof buffer, MSG_DONTWAIT); });
  }
};

}  // namespace

std::unique_ptr<FossilLine> AdoptSocketLine(int in, int out, std::string name) {
  return std::make_unique<SocketLine>(in, out, std::move(name));
}
