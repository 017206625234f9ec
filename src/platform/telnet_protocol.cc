#include "platform/telnet_protocol.h"

namespace {

using namespace telnet;

constexpr uint8_t kCr = 13, kLf = 10, kNul = 0;
// A subnegotiation longer than this is not one the door could ever use; it is
// ended there, so a client that never sends IAC SE cannot swallow the line.
constexpr int kLongestSubnegotiation = 1024;

// The options the door takes up on its own side and on the caller's.
bool OursSupported(uint8_t option) { return option == kEcho || option == kSuppressGoAhead || option == kBinary; }
bool TheirsSupported(uint8_t option) { return option == kBinary || option == kSuppressGoAhead; }

}  // namespace

void TelnetProtocol::Start(std::string& wire) {
  Request(kWill, kEcho, wire);
  Request(kWill, kSuppressGoAhead, wire);
  Request(kDo, kBinary, wire);
  Request(kWill, kBinary, wire);
}

void TelnetProtocol::Command(uint8_t verb, uint8_t option, std::string& wire) {
  // A carriage return already sent must be followed by NUL or LF before anything else.
  if (cr_out_) wire.push_back(static_cast<char>(kNul));
  cr_out_ = false;
  wire.push_back(static_cast<char>(kIac));
  wire.push_back(static_cast<char>(verb));
  wire.push_back(static_cast<char>(option));
}

void TelnetProtocol::Request(uint8_t verb, uint8_t option, std::string& wire) {
  Side& side = verb == kWill ? ours_[option] : theirs_[option];
  side.asked = true;
  Command(verb, option, wire);
}

void TelnetProtocol::Answer(uint8_t verb, uint8_t option, std::string& wire) { Command(verb, option, wire); }

// Each request changes a side only when it asks for something new, and only a
// change is answered: a side already in the state asked for, or an answer to
// a request of the door's, gets no reply, so two ends never loop.
void TelnetProtocol::Received(uint8_t verb, uint8_t option, std::string& wire) {
  const bool ours = verb == kDo || verb == kDont;
  const bool enable = verb == kDo || verb == kWill;
  Side& side = ours ? ours_[option] : theirs_[option];
  const bool supported = ours ? OursSupported(option) : TheirsSupported(option);
  const uint8_t yes = ours ? kWill : kDo, no = ours ? kWont : kDont;
  const bool was_answer = side.asked;
  side.asked = false;
  if (enable) {
    if (!supported) {
      Answer(no, option, wire);  // refused; the side stays off
      return;
    }
    if (side.on) return;
    side.on = true;
    if (!was_answer) Answer(yes, option, wire);
    return;
  }
  if (!side.on) return;  // already off, or the refusal of the door's own request
  side.on = false;
  Answer(no, option, wire);
}

void TelnetProtocol::Decode(const uint8_t* in, std::size_t size, bool keys, std::string& data,
                            std::string& wire) {
  for (std::size_t i = 0; i < size; ++i) {
    const uint8_t b = in[i];
    switch (in_) {
      case In::kData:
        if (b == kIac) {
          in_ = In::kIac;
          break;
        }
        if (cr_in_) {
          cr_in_ = false;
          // Outside binary, and always for keys, CR NUL is a carriage return;
          // for keys CR LF is one too: the caller's Enter either way.
          if (b == kNul && (keys || !theirs_[kBinary].on)) break;
          if (b == kLf && keys) break;
        }
        data.push_back(static_cast<char>(b));
        cr_in_ = b == kCr;
        break;
      case In::kIac:
        in_ = In::kData;
        if (b == kIac) {
          data.push_back(static_cast<char>(kIac));
          cr_in_ = false;
        } else if (b == kDo || b == kDont || b == kWill || b == kWont) {
          verb_ = b;
          in_ = In::kVerb;
        } else if (b == kSb) {
          sub_bytes_ = 0;
          in_ = In::kSub;
        }
        // NOP, AYT, GA, IP and the like carry nothing for the door.
        break;
      case In::kVerb:
        Received(verb_, b, wire);
        in_ = In::kData;
        break;
      case In::kSub:
        if (b == kIac) in_ = In::kSubIac;
        if (++sub_bytes_ > kLongestSubnegotiation) in_ = In::kData;
        break;
      case In::kSubIac:
        in_ = b == kSe ? In::kData : In::kSub;
        break;
    }
  }
}

void TelnetProtocol::Encode(const uint8_t* in, std::size_t size, std::string& wire) {
  const bool binary = ours_[kBinary].on;
  for (std::size_t i = 0; i < size; ++i) {
    const uint8_t b = in[i];
    if (cr_out_ && b != kLf) wire.push_back(static_cast<char>(kNul));
    cr_out_ = false;
    wire.push_back(static_cast<char>(b));
    if (b == kIac) wire.push_back(static_cast<char>(kIac));
    if (b == kCr && !binary) cr_out_ = true;
  }
}

std::unique_ptr<LineProtocol> MakeLineProtocol(std::string_view name) {
  // The line protocols, by the name a line's setting gives them.
  static const struct {
    std::string_view name;
    std::unique_ptr<LineProtocol> (*make)();
  } kProtocols[] = {
      {"telnet", [] { return std::unique_ptr<LineProtocol>(new TelnetProtocol); }},
  };
  for (const auto& row : kProtocols) {
    if (row.name == name) return row.make();
  }
  return nullptr;
}

bool IsLineProtocol(std::string_view name) { return MakeLineProtocol(name) != nullptr; }
