// The activity log and the door's one way of ending on an error.
#pragma once

#include <string>
#include <string_view>

/// A path as an error line names it for the sysop: the host's own file, absolute,
/// with "/" separators. The error number is left as it was.
std::string HostPath(std::string_view dos_path);

/// The host path and the system's reason for the current error number, as
/// "(PATH: REASON)"; for a line that has no error numbers after it.
std::string PathAndReason(std::string_view dos_path);

/// Appends the text and a newline to the log; ends the run (exit code 1) when
/// the log cannot be opened, saying which file and why on the console. Returns the result of closing the log.
int WriteLog(std::string_view text);

/// The mark a log line of a failure begins with; lines of events begin "+ ".
constexpr std::string_view kFailureMark = "! ";

/// Logs kFailureMark and the message with the error numbers, shows the same
/// line on the console, closes every stream and ends the run with the error
/// number (1 when it is 0). The mark is added whatever the message holds: the
/// messages that carry their own "! " ("! Lost carrier", "! Error opening
/// ...") log as "! ! ...", and that doubled mark is meant, not to be tidied.
[[noreturn]] void Fatal(std::string_view message);

/// What Fatal calls between the log line and the console line, so that the
/// screen shows what the caller's side still held first; nothing by default.
/// The caller line installs its flush when it first holds output past a call.
void SetFatalOutputFlush(void (*flush)());

/// The local date and time as the begin and end lines of a run show it.
void LogDateLine();
