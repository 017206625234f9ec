/*
 * Passes a line to the installed sink if there is one, otherwise to syslog, which is opened at the
 * first line that needs it.
 */
#include "platform/system_log.h"

#include <syslog.h>

#include <cerrno>
#include <string>

namespace {

void (*installed_sink)(SystemLogLevel, std::string_view) = nullptr;
bool opened = false;

int Priority(SystemLogLevel level) {
  switch (level) {
    case SystemLogLevel::kError:
      return LOG_ERR;
    case SystemLogLevel::kDebug:
      return LOG_DEBUG;
    case SystemLogLevel::kInfo:
      break;
  }
  return LOG_INFO;
}

}  // namespace

void SystemLog(SystemLogLevel level, std::string_view line) {
  if (installed_sink != nullptr) {
    installed_sink(level, line);
    return;
  }
  int saved_errno = errno;  // the system's log must not change what a fatal line reports
  if (!opened) {
    openlog("tessary", LOG_PID, LOG_USER);
    opened = true;
  }
  // A string_view need not end in NUL, which %s relies on; the fixed format keeps percent signs in
  // the line from being read as conversions.
  std::string text(line);
  syslog(Priority(level), "%s", text.c_str());
  errno = saved_errno;
}

void SystemLogInstall(void (*sink)(SystemLogLevel level, std::string_view line)) { installed_sink = sink; }
