// One caller's line as the FOSSIL stand-in drives it: a byte queue in front of
// a descriptor, and the line signals. Platform-internal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/line_protocol.h"

/// A purge drops at most this much, for at most this long on the session
/// clock: a caller who floods the line cannot hold the door in a purge.
constexpr long kPurgeMostBytes = 1L << 20;
constexpr int32_t kPurgeMostMs = 2000;

/// Drops what read_some() gives (bytes per call; 0 or less when nothing more
/// waits) until nothing more waits or a purge bound is reached.
template <typename ReadSome>
void DiscardBounded(ReadSome read_some) {
  const int32_t start = ClockMilliseconds();
  for (long dropped = 0; dropped < kPurgeMostBytes && ClockMilliseconds() - start < kPurgeMostMs;) {
    long n = static_cast<long>(read_some());
    if (n <= 0) return;
    dropped += n;
  }
}

class FossilLine {
 public:
  virtual ~FossilLine();

  /// Raw 8-bit mode, blocking descriptor; called on every driver initialise.
  virtual void Acquire() = 0;
  /// Hands the line to a child: blocking, nothing that looks like a hang-up.
  virtual void Release() {}
  /// True while the other side is there; polls, never waits.
  bool Carrier();
  /// Sends one byte, waiting a bounded time for room; false when the line is gone.
  bool Transmit(uint8_t byte);
  /// Sends what of the bytes the line has room for now, in order, without
  /// waiting; the bytes sent (0 when it has no room, or is gone, which
  /// Carrier() then tells).
  std::size_t TransmitNoWait(const uint8_t* bytes, std::size_t size);
  /// Sends the bytes in order, waiting a bounded time whenever there is no
  /// room; the bytes sent, fewer than size only when the line has gone.
  std::size_t TransmitBlock(const uint8_t* bytes, std::size_t size);
  /// The next waiting byte without taking it, or -1.
  int Peek();
  /// A byte waits in the queue (after Carrier has looked at the line).
  bool Waiting() const { return !queue_.empty(); }
  /// Takes the next byte, waiting for it; -1 when the line is gone.
  int Receive();
  /// DTR high or low.
  virtual void SetDtr(bool raise) = 0;
  /// Drops what has arrived and not been read.
  void PurgeInput();
  /// Drops what waits to go out, where the line allows it.
  virtual void PurgeOutput() = 0;
  /// The descriptor an idle wait watches for input.
  int InputDescriptor() const { return in_; }
  /// True once the other side has been found gone.
  bool Gone() const { return lost_; }
  /// The line's own name ("fd:3", "telnet:3", a device path).
  const std::string& Name() const { return name_; }
  /// The text children find in FOSSIL_LINE: the line's name, or while the line
  /// is released through a relay, the relay's end.
  const std::string& ChildName() const { return child_name_.empty() ? name_ : child_name_; }
  /// Speaks protocol above the bytes from now on (nullptr: raw).
  void SetProtocol(std::unique_ptr<LineProtocol> protocol);
  /// Takes the line up for the door (Acquire), and on the first time sends
  /// what the protocol opens with.
  void TakeUp();

 protected:
  FossilLine(int in, int out, std::string name) : in_(in), out_(out), name_(std::move(name)) {}
  /// Reads what is there without waiting: >0 bytes, 0 none, -1 gone.
  virtual long ReadReady(unsigned char* buffer, unsigned long size) = 0;
  /// Writes what it can without waiting: >0 bytes, 0 try again, -1 gone.
  virtual long WriteSome(const unsigned char* bytes, unsigned long size) = 0;
  /// A look at the line signals beyond the descriptor's own state.
  virtual bool SignalsSayCarrier() { return true; }
  /// Drops bytes still inside the descriptor.
  virtual void DiscardPendingInput() = 0;

  void MarkLost() { lost_ = true; }
  bool Lost() const { return lost_; }
  /// Hands the protocol's line to a relay of its own for a child program.
  void StartRelay();
  /// Ends the relay and takes the protocol back; notes a line found gone.
  void StopRelay();

  int in_, out_;
  std::string name_;
  std::string child_name_;
  std::unique_ptr<LineProtocol> protocol_;
  /// The line form of bytes the door has handed over and the line has not taken yet.
  std::string wire_;
  /// A low descriptor number held (on /dev/null) for a relay's child end.
  int reserved_fd_ = -1;

 private:
  /// ReadReady, with the protocol's commands taken out.
  long ReadData(unsigned char* buffer, unsigned long size);
  /// WriteSome of the line form of the bytes: the bytes handed over, 0 when
  /// the line has no room, -1 when it is gone.
  long WriteData(const unsigned char* bytes, unsigned long size);
  /// Sends what waits in wire_ without waiting: false when the line is gone.
  bool FlushWire();
  bool started_ = false;
  class LineRelay* relay_ = nullptr;
  bool Fill(int wait_ms);
  /// Polls the input once: reads what waits into the queue and notes a hang-up.
  void Look();
  std::deque<unsigned char> queue_;
  bool lost_ = false;
  /// The last call was a look at the line; the next peek may use it.
  bool fresh_look_ = false;
  bool hang_up_seen_ = false;
};

/// A serial device or pseudo-terminal slave opened by path; nullptr when it cannot be opened.
std::unique_ptr<FossilLine> OpenDeviceLine(const std::string& path);
/// A terminal or pipe on descriptors the door was given (fd:N or stdio).
std::unique_ptr<FossilLine> AdoptTerminalLine(int in, int out, std::string name);
/// A connected socket the door was given.
std::unique_ptr<FossilLine> AdoptSocketLine(int in, int out, std::string name);

/// A thread that carries a protocol line's bytes to and from a child program
/// on a socket pair of the door's own, in the line form on the line's side
/// and plain on the child's.
class LineRelay {
 public:
  /// Starts relaying; nullptr when no socket pair could be made. The child's
  /// end takes the number of reserved_fd (a descriptor held open for it),
  /// which Stop gives back held as before.
  static LineRelay* Start(int line_fd, LineProtocol& protocol, std::string pending, int reserved_fd);
  /// The child's end of the pair (inherited by children).
  int ChildEnd() const { return child_end_; }
  /// Closes the door's copy of the child's end, carries what the child still
  /// wrote (for a bounded time), ends the thread and frees the relay. True
  /// when the line was found gone.
  static bool Stop(LineRelay* relay);

 private:
  LineRelay() = default;
  void Run();
  int line_ = -1, door_end_ = -1, child_end_ = -1, stop_read_ = -1, stop_write_ = -1;
  bool reserved_ = false;
  LineProtocol* protocol_ = nullptr;
  std::string to_line_;
  bool gone_ = false;
  struct Thread;
  Thread* thread_ = nullptr;
};

/// Waits up to ms for input on fd (or until it reports a hang-up); true when something is there.
bool LineWaitReadable(int fd, int ms);
