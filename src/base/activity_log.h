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

/// The local date and time as the begin and end lines of a run show it.
void LogDateLine();
