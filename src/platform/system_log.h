// The system's log (syslog): every line of the door's own log goes there too,
// so the journal holds each run's lines with their time, pid and node.
#pragma once

#include <string_view>

/// How a line counts in the system's log.
enum class SystemLogLevel { kInfo, kError, kDebug };

/// Sends one line, under the ident "tessary" with the pid.
void SystemLog(SystemLogLevel level, std::string_view line);

/// Where the lines go instead of syslog; tests install one to see them.
/// nullptr restores syslog.
void SystemLogInstall(void (*sink)(SystemLogLevel level, std::string_view line));
