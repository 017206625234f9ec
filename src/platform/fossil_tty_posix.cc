#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/fossil_line.h"

namespace {

void MakeBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// A serial device, a pseudo-terminal slave, or a pipe pair. Serial lines have
// modem signals; a pty has none, so its carrier is the master staying open.
class TerminalLine : public FossilLine {
 public:
  TerminalLine(int in, int out, std::string name, bool owned)
      : FossilLine(in, out, std::move(name)), owned_(owned) {}
  ~TerminalLine() override {
    if (writer_ >= 0) close(writer_);
    if (owned_) close(in_);
  }

  void Acquire() override {
    OpenWriter();
    MakeBlocking(in_);
    if (out_ != in_) MakeBlocking(out_);
    termios mode{};
    if (tcgetattr(in_, &mode) != 0) return;  // a pipe: nothing to set
    if (!have_speed_) {
      speed_ = cfgetospeed(&mode);
      have_speed_ = true;
    }
    // Transfer programs set their own mode and may leave it changed, so the
    // raw mode goes on again every time the line comes back.
    cfmakeraw(&mode);
    mode.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    mode.c_cflag |= CREAD;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    cfsetospeed(&mode, speed_);
    cfsetispeed(&mode, speed_);
    tcsetattr(in_, TCSANOW, &mode);
    int bits = 0;
    modem_ = ioctl(in_, TIOCMGET, &bits) == 0;
  }

  void Release() override {
    MakeBlocking(in_);
    if (out_ != in_) MakeBlocking(out_);
  }

  void SetDtr(bool raise) override {
    if (modem_) {
      int bits = TIOCM_DTR;
      ioctl(in_, raise ? TIOCMBIS : TIOCMBIC, &bits);
      return;
    }
    termios mode{};
    if (tcgetattr(in_, &mode) != 0) {
      if (!raise) MarkLost();  // a pipe cannot signal; treat low DTR as the end
      return;
    }
    // A pty has no modem: speed 0 is what a modem would read as DTR low, and
    // the call counts as hung up from here on, as it would be behind a modem.
    speed_t speed = raise ? speed_ : B0;
    cfsetospeed(&mode, speed);
    cfsetispeed(&mode, speed);
    tcsetattr(in_, TCSANOW, &mode);
    if (!raise) MarkLost();
  }

  void PurgeOutput() override { tcflush(out_, TCOFLUSH); }

 protected:
  long ReadReady(unsigned char* buffer, unsigned long size) override {
    ssize_t n = read(in_, buffer, size);
    if (n > 0) return n;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    return -1;  // end of file or EIO: the other side has closed
  }

  long WriteSome(const unsigned char* bytes, unsigned long size) override {
    ssize_t n = writer_ >= 0 ? write(writer_, bytes, size) : WriteWithoutWaiting(bytes, size);
    if (n >= 0) return n;
    if (errno == EINTR || errno == EAGAIN) return 0;
    return -1;
  }

  bool SignalsSayCarrier() override {
    if (!modem_) return true;
    int bits = 0;
    if (ioctl(in_, TIOCMGET, &bits) != 0) return false;
    return (bits & TIOCM_CAR) != 0;
  }

  void DiscardPendingInput() override {
    if (tcflush(in_, TCIFLUSH) == 0) return;
    unsigned char buffer[512];
    DiscardBounded([&] { return LineWaitReadable(in_, 0) ? read(in_, buffer, sizeof buffer) : 0; });
  }

 private:
  // The door's writes go through a second open of the same line that does not
  // wait: the line's own descriptor stays blocking, as the programs that
  // share it (the board, transfer programs) expect, and a caller who stops
  // reading cannot hold a write for ever.
  void OpenWriter() {
    if (writer_ >= 0 || tried_writer_) return;
    tried_writer_ = true;
    std::string self = "/proc/self/fd/" + std::to_string(out_);
    writer_ = open(self.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }

  // Where no second open is possible, the descriptor goes non-blocking for
  // the one write only.
  ssize_t WriteWithoutWaiting(const unsigned char* bytes, unsigned long size) {
    int flags = fcntl(out_, F_GETFL);
    if (flags < 0 || (flags & O_NONBLOCK) || fcntl(out_, F_SETFL, flags | O_NONBLOCK) != 0) {
      return write(out_, bytes, flags >= 0 && (flags & O_NONBLOCK) ? size : 1);
    }
    ssize_t n = write(out_, bytes, size);
    int saved = errno;
    fcntl(out_, F_SETFL, flags);
    errno = saved;
    return n;
  }

  bool owned_;
  int writer_ = -1;
  bool tried_writer_ = false;
  bool modem_ = false;
  bool have_speed_ = false;
  speed_t speed_ = B0;
};

}  // namespace

std::unique_ptr<FossilLine> OpenDeviceLine(const std::string& path) {
  // O_NONBLOCK only so that a modem line without carrier does not hold the
  // open; the line is made blocking again at once by Acquire. O_NOCTTY keeps a
  // hang-up from sending the door SIGHUP.
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<TerminalLine>(fd, fd, path, true);
}

std::unique_ptr<FossilLine> AdoptTerminalLine(int in, int out, std::string name) {
  return std::make_unique<TerminalLine>(in, out, std::move(name), false);
}
