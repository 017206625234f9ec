// The activity log and the door's one way of ending on an error.
#pragma once

#include <string_view>

/// Appends the text and a newline to the log; ends the run (exit code 1) when
/// the log cannot be opened. Returns the result of closing the log.
int WriteLog(std::string_view text);

/// Logs "! " and the message with the error numbers, shows the same line on the
/// console, closes every stream and ends the run with the error number (1 when
/// it is 0).
[[noreturn]] void Fatal(std::string_view message);

/// What Fatal calls between the log line and the console line, so that the
/// screen shows what the caller's side still held first; nothing by default.
/// The caller line installs its flush when it first holds output past a call.
void SetFatalOutputFlush(void (*flush)());

/// The local date and time as the begin and end lines of a run show it.
void LogDateLine();
