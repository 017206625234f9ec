// The telnet protocol on a caller's connection: the door offers to echo and to
// suppress go-ahead and asks for binary both ways, refuses every other option,
// and never waits for an answer.
#pragma once

#include <array>

#include "platform/line_protocol.h"

namespace telnet {
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
constexpr uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3;
}  // namespace telnet

class TelnetProtocol : public LineProtocol {
 public:
  void Start(std::string& wire) override;
  void Decode(const uint8_t* in, std::size_t size, bool keys, std::string& data, std::string& wire) override;
  void Encode(const uint8_t* in, std::size_t size, std::string& wire) override;

  /// The door's side of an option is on (the other side agreed to it).
  bool OursOn(uint8_t option) const { return ours_[option].on; }
  /// The other side's side of an option is on.
  bool TheirsOn(uint8_t option) const { return theirs_[option].on; }

 private:
  // One side of one option: on or off, and whether a request of ours waits
  // for its answer, so that an answer is never answered.
  struct Side {
    bool on = false;
    bool asked = false;
  };
  enum class In { kData, kIac, kVerb, kSub, kSubIac };

  void Request(uint8_t verb, uint8_t option, std::string& wire);
  void Answer(uint8_t verb, uint8_t option, std::string& wire);
  void Command(uint8_t verb, uint8_t option, std::string& wire);
  void Received(uint8_t verb, uint8_t option, std::string& wire);

  std::array<Side, 256> ours_{}, theirs_{};
  In in_ = In::kData;
  uint8_t verb_ = 0;
  int sub_bytes_ = 0;
  // The caller's last data byte was a carriage return; commands between it
  // and what completes it do not count.
  bool cr_in_ = false;
  // A carriage return went out last; what follows it decides its NUL.
  bool cr_out_ = false;
};
