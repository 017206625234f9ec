// A connection to a server over TCP, with TLS when asked for. Every wait is
// bounded by the time its caller gives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct NetLine;

struct NetLineCloser {
  void operator()(NetLine* line) const;
};
using NetLineHandle = std::unique_ptr<NetLine, NetLineCloser>;

/// Connects to host:port within timeout_ms; nullptr, with why in error, when
/// no address of the host answers in time. A host name is resolved by the
/// system's resolver, which its own configuration bounds.
NetLineHandle NetConnect(const std::string& host, uint16_t port, int timeout_ms, std::string& error);

/// The TLS handshake: the server's certificate must be valid now, for host,
/// and come from an authority of the system's store, or of trust_file (PEM)
/// when that is not empty.
bool NetStartTls(NetLine& line, const std::string& host, const std::string& trust_file, int timeout_ms,
                 std::string& error);

/// Writes every byte within timeout_ms.
bool NetWrite(NetLine& line, std::string_view bytes, int timeout_ms, std::string& error);

/// What a read brought.
enum : long { kNetClosed = 0, kNetTimedOut = -1, kNetFailed = -2 };

/// Reads what has come, waiting at most timeout_ms for it: the count of
/// bytes, kNetClosed when the server ended the connection, kNetTimedOut or
/// kNetFailed (why in error).
long NetRead(NetLine& line, char* into, std::size_t size, int timeout_ms, std::string& error);

/// A monotonic clock in milliseconds, for the deadlines of network waits.
int64_t NetClockMilliseconds();
