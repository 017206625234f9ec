// What the tests' callers (on a pseudo-terminal, on a telnet socket) share:
// starting the door in the child they forked, reading what their end of the
// line holds, the bounded wait for a text from the door, and ending the door.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

/// In a forked child: sets env (NAME=value, or NAME alone to unset it), enters
/// cwd unless it is empty and runs argv; exits 126 or 127 when it cannot.
[[noreturn]] void ExecInChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                              const std::string& cwd);

/// Milliseconds of the steady clock, for the callers' deadlines.
int64_t SteadyNowMs();

/// The bytes waiting on fd, after up to wait_ms for the first; empty when none came.
std::string ReadReady(int fd, int wait_ms);

/// Waits until text is in received after matched (the end of the text found
/// last), letting read_available(wait_ms) add to received meanwhile; true,
/// with matched moved past the text, when it came within timeout_ms.
bool WaitForText(const std::string& received, std::size_t& matched, std::string_view text, int timeout_ms,
                 const std::function<void(int wait_ms)>& read_available);

/// Kills and reaps the door a caller started, unless it has ended already.
void KillDoorUnlessEnded(pid_t pid, bool ended);
