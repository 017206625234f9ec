#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>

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

void FossilLine::Look() {
  fresh_look_ = true;
  pollfd p{in_, POLLIN | POLLRDHUP, 0};
  hang_up_seen_ = false;
  if (poll(&p, 1, 0) <= 0) return;
  if (p.revents & POLLIN) {
    unsigned char buffer[512];
    long n = ReadData(buffer, sizeof buffer);
    if (n > 0) queue_.insert(queue_.end(), buffer, buffer + n);
    if (n < 0) lost_ = true;
  }
  hang_up_seen_ = (p.revents & kHangUpEvents) != 0;
}

bool FossilLine::Carrier() {
  fresh_look_ = false;
  if (lost_) return false;
  // Line form still waiting goes out whenever the door looks at the line.
  if (!wire_.empty() && !FlushWire()) return false;
  // Bytes that arrived before a hang-up are still the caller's: they are read
  // first, and the hang-up shows once they are gone.
  if (queue_.empty()) Look();
  if (queue_.empty() && (hang_up_seen_ || (out_ != in_ && HungUp(out_)))) lost_ = true;
  if (!lost_ && !SignalsSayCarrier()) lost_ = true;
  return !lost_;
}

bool FossilLine::Fill(int wait_ms) {
  if (lost_) return false;
  if (!LineWaitReadable(in_, wait_ms)) return false;
  unsigned char buffer[512];
  long n = ReadData(buffer, sizeof buffer);
  if (n < 0) {
    lost_ = true;
    return false;
  }
  queue_.insert(queue_.end(), buffer, buffer + n);
  return n > 0;
}

int FossilLine::Peek() {
  // A status call just before has looked at the line already: one poll
  // answers both, as the key checks ask for the carrier and then peek.
  if (queue_.empty() && !lost_ && !fresh_look_) Look();
  fresh_look_ = false;
  return queue_.empty() ? -1 : queue_.front();
}

int FossilLine::Receive() {
  while (queue_.empty()) {
    if (lost_) return -1;
    Fill(kTransmitSliceMs);
  }
  int byte = queue_.front();
  queue_.pop_front();
  fresh_look_ = false;
  return byte;
}

bool FossilLine::Transmit(uint8_t byte) { return TransmitBlock(&byte, 1) == 1; }

std::size_t FossilLine::TransmitBlock(const uint8_t* bytes, std::size_t size) {
  fresh_look_ = false;
  std::size_t done = 0;
  int waited = 0;
  while (done < size && !lost_) {
    // A block mostly fits at once: the write comes first, the wait for room
    // only when the line took nothing.
    long n = WriteData(bytes + done, size - done);
    if (n < 0) break;
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      waited = 0;
      continue;
    }
    if (waited >= kTransmitGiveUpMs) break;
    pollfd p{out_, POLLOUT, 0};
    int ready = poll(&p, 1, kTransmitSliceMs);
    if (ready > 0 && (p.revents & (POLLERR | POLLNVAL))) break;
    if (ready > 0 && !(p.revents & POLLOUT)) break;  // POLLHUP without room: the other side is gone
    waited += kTransmitSliceMs;
  }
  if (done < size) lost_ = true;
  return done;
}

std::size_t FossilLine::TransmitNoWait(const uint8_t* bytes, std::size_t size) {
  if (lost_ || size == 0) return 0;
  fresh_look_ = false;
  // The write is never held up: no room is 0 bytes, and the caller of this
  // waits for room with its own checks.
  long n = WriteData(bytes, size);
  if (n >= 0) return static_cast<std::size_t>(n);
  lost_ = true;
  return 0;
}

void FossilLine::PurgeInput() {
  queue_.clear();
  fresh_look_ = false;
  DiscardPendingInput();
}

FossilLine::~FossilLine() {
  StopRelay();
  if (reserved_fd_ >= 0) close(reserved_fd_);
  // The door's last words may still wait in their line form when it ends.
  for (int waited = 0; !wire_.empty() && !lost_ && waited < kTransmitSliceMs * 2; waited += 100) {
    pollfd p{out_, POLLOUT, 0};
    if (poll(&p, 1, 100) > 0 && (p.revents & POLLOUT)) FlushWire();
  }
}

void FossilLine::TakeUp() {
  StopRelay();
  Acquire();
  if (started_ || !protocol_) return;
  started_ = true;
  // Offers and requests go out without waiting for their answers: the answers
  // are read with the caller's first keys and taken out there.
  protocol_->Start(wire_);
  FlushWire();
}

long FossilLine::ReadData(unsigned char* buffer, unsigned long size) {
  // A caller who sends requests and never reads the answers gets no more read
  // until it does: the answers waiting stay bounded.
  constexpr std::size_t kMostAnswersWaiting = 64 * 1024;
  if (protocol_ && wire_.size() > kMostAnswersWaiting && (!FlushWire() || wire_.size() > kMostAnswersWaiting)) {
    return lost_ ? -1 : 0;
  }
  long n = ReadReady(buffer, size);
  if (n <= 0 || !protocol_) return n;
  std::string data;
  protocol_->Decode(buffer, static_cast<std::size_t>(n), true, data, wire_);
  // Taking commands out never makes the bytes more.
  std::copy(data.begin(), data.end(), buffer);
  if (!wire_.empty()) FlushWire();
  return static_cast<long>(data.size());
}

long FossilLine::WriteData(const unsigned char* bytes, unsigned long size) {
  if (!protocol_) return WriteSome(bytes, size);
  if (!FlushWire()) return -1;
  if (!wire_.empty()) return 0;
  // A slice at a time, so that what the line cannot take at once stays small.
  constexpr unsigned long kSlice = 4096;
  unsigned long take = size < kSlice ? size : kSlice;
  protocol_->Encode(bytes, take, wire_);
  if (!FlushWire()) return -1;
  return static_cast<long>(take);
}

bool FossilLine::FlushWire() {
  while (!wire_.empty()) {
    long n = WriteSome(reinterpret_cast<const unsigned char*>(wire_.data()), wire_.size());
    if (n < 0) {
      lost_ = true;
      return false;
    }
    if (n == 0) return true;
    wire_.erase(0, static_cast<std::size_t>(n));
  }
  return true;
}

void FossilLine::SetProtocol(std::unique_ptr<LineProtocol> protocol) {
  protocol_ = std::move(protocol);
  // A batch file's shell redirects only descriptors 0 to 9 ("exec <&5"), and
  // by the first transfer the door and whatever started it may hold every
  // low number: one is taken now, early, and kept for the relay's child end.
  if (protocol_ && reserved_fd_ < 0) reserved_fd_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void FossilLine::StartRelay() {
  if (!protocol_ || relay_ != nullptr || lost_) return;
  relay_ = LineRelay::Start(in_, *protocol_, std::move(wire_), reserved_fd_);
  wire_.clear();
  if (relay_ != nullptr) child_name_ = "fd:" + std::to_string(relay_->ChildEnd());
}

void FossilLine::StopRelay() {
  if (relay_ == nullptr) return;
  if (LineRelay::Stop(relay_)) lost_ = true;
  relay_ = nullptr;
  child_name_.clear();
}
