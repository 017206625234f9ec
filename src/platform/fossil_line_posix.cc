#include <poll.h>

#include "platform/fossil_line.h"

namespace {

// A caller whose line has taken no byte for this long is gone: a FOSSIL would
// wait for ever, but an idle limit cannot rescue a door stuck in a send.
constexpr int kTransmitGiveUpMs = 60000;
constexpr int kTransmitSliceMs = 1000;
constexpr short kHangUpEvents = POLLHUP | POLLERR | POLLNVAL | POLLRDHUP;

bool HungUp(int fd) {
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  if (poll(&p, 1, 0) < 0) return false;
  return (p.revents & kHangUpEvents) != 0;
}

}  // namespace

bool LineWaitReadable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  int n = poll(&p, 1, ms);
  return n > 0 && p.revents != 0;
}

bool FossilLine::Carrier() {
  if (lost_) return false;
  // Bytes that arrived before a hang-up are still the caller's: they are read
  // first, and the hang-up shows once they are gone.
  if (queue_.empty() && (HungUp(in_) || (out_ != in_ && HungUp(out_)))) lost_ = true;
  if (!lost_ && !SignalsSayCarrier()) lost_ = true;
  return !lost_;
}

bool FossilLine::Fill(int wait_ms) {
  if (lost_) return false;
  if (!LineWaitReadable(in_, wait_ms)) return false;
  unsigned char buffer[512];
  long n = ReadReady(buffer, sizeof buffer);
  if (n < 0) {
    lost_ = true;
    return false;
  }
  queue_.insert(queue_.end(), buffer, buffer + n);
  return n > 0;
}

int FossilLine::Peek() {
  if (queue_.empty()) Fill(0);
  return queue_.empty() ? -1 : queue_.front();
}

int FossilLine::Receive() {
  while (queue_.empty()) {
    if (lost_) return -1;
    Fill(kTransmitSliceMs);
  }
  int byte = queue_.front();
  queue_.pop_front();
  return byte;
}

bool FossilLine::Transmit(uint8_t byte) {
  for (int waited = 0; !lost_; waited += kTransmitSliceMs) {
    pollfd p{out_, POLLOUT, 0};
    int ready = poll(&p, 1, kTransmitSliceMs);
    if (ready > 0 && (p.revents & (POLLERR | POLLNVAL))) break;
    if (ready > 0 && (p.revents & POLLOUT)) {
      long n = WriteSome(&byte, 1);
      if (n == 1) return true;
      if (n < 0) break;
    } else if (ready > 0) {
      break;  // POLLHUP without room to write: the other side is gone
    }
    if (waited >= kTransmitGiveUpMs) break;
  }
  lost_ = true;
  return false;
}

bool FossilLine::TransmitNoWait(uint8_t byte) {
  if (lost_) return false;
  pollfd p{out_, POLLOUT, 0};
  int ready = poll(&p, 1, 0);
  if (ready <= 0) return false;
  if ((p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLNVAL))) {
    long n = WriteSome(&byte, 1);
    if (n == 1) return true;
    if (n == 0) return false;
  }
  lost_ = true;
  return false;
}

void FossilLine::PurgeInput() {
  queue_.clear();
  DiscardPendingInput();
}
