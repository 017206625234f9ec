// What a caller's line speaks above its bytes. Raw lines (serial ports, ptys,
// plain sockets) pass every byte as it is; a telnet connection wraps the
// caller's bytes in its protocol. Each protocol is one implementation of
// LineProtocol and one row of the table behind MakeLineProtocol.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class LineProtocol {
 public:
  virtual ~LineProtocol() = default;
  /// What goes out when the line is first taken up (offers, requests).
  virtual void Start(std::string& wire) = 0;
  /// Takes bytes as they came from the line; appends the caller's own bytes to
  /// data and any answers the protocol owes the other side to wire. With keys
  /// set, the caller's Enter (in whatever form it came) is one carriage return.
  virtual void Decode(const uint8_t* in, std::size_t size, bool keys, std::string& data,
                      std::string& wire) = 0;
  /// Appends the line form of the door's bytes to wire.
  virtual void Encode(const uint8_t* in, std::size_t size, std::string& wire) = 0;
};

/// The protocol named by a line's prefix ("telnet"); nullptr for a raw line.
std::unique_ptr<LineProtocol> MakeLineProtocol(std::string_view name);
/// True when name is a protocol of the table.
bool IsLineProtocol(std::string_view name);
