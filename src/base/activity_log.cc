#include "base/activity_log.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/door_exit.h"
#include "base/door_session.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_dir.h"
#include "platform/dos_env.h"
#include "platform/dos_file.h"
#include "platform/dos_heap.h"
#include "platform/path_probe.h"
#include "platform/system_log.h"

namespace {

// Another node's door may hold the log for the instant of its own line; an
// append waits this long for it before giving up. Under load (many nodes on
// one processor) that instant can stretch to seconds.
constexpr int kLogWaitMs = 10000;
constexpr int kLogRetryMs = 10;

// Installed by the caller line, which this layer cannot see.
void (*fatal_output_flush)() = nullptr;

DosStream* OpenLog() {
  for (int waited = 0;; waited += kLogRetryMs) {
    // Never through a link or into a FIFO planted in the log's place.
    DosStream* log = DosOpenNoLink(Session.LogFile.view(), "a+");
    if (log != nullptr || errno != EACCES || waited >= kLogWaitMs) return log;
    // Only a share conflict passes; what is no file of the log's kind stays so.
    const char* kind = DosPathKindName(Session.LogFile.view());
    bool log_kind = kind == nullptr || DosIsRegularFile(Session.LogFile.view()) || std::string_view(kind) == "a device";
    if (!log_kind) return nullptr;
    ClockSleep(kLogRetryMs);
  }
}

// Under a heap limit no single block can be larger than what is left of it.
unsigned LargestBlock() {
  uint32_t left = DosHeapAvailable();
  uint32_t largest = DosHeapLargest();
  return largest < left ? largest : left;
}

// Nodes share one log file, and most of a run's lines name neither node nor
// caller: in the system's log each line says whose run it belongs to.
void ToSystemLog(std::string_view text) {
  std::string who = Session.UserId.empty() ? std::string("-") : std::string(Session.UserId.view());
  if (!Session.NodeSuffix.empty()) who += " node " + std::string(Session.NodeSuffix.view());
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) {
      SystemLog(line.starts_with(kFailureMark) ? SystemLogLevel::kError : SystemLogLevel::kInfo,
                who + ": " + std::string(line));
    }
    start = end + 1;
  }
}

}  // namespace

std::string HostPath(std::string_view dos_path) {
  int saved_errno = errno;
  std::string path = AbsolutePath(DosResolvePath(dos_path));
  errno = saved_errno;
  return path;
}

std::string PathAndReason(std::string_view dos_path) {
  int error_number = errno;
  return "(" + HostPath(dos_path) + ": " + DosErrorText(error_number) + ")";
}

int WriteLog(std::string_view text) {
  int saved_errno = errno;
  DosFile log(OpenLog());
  if (log == nullptr) {
    std::string failure = "Couldn't log! Aborting... " + PathAndReason(Session.LogFile.view());
    ConsoleWriteError(failure + "\n");
    // The system log is then the only place the line and the failure reach.
    if (Session.SystemLog != 0) {
      ToSystemLog(text);
      ToSystemLog("! " + failure);
    }
    EndProgram(1);
  }
  DosPuts(log.get(), text);
  DosPuts(log.get(), "\n");
  int result = DosClose(log.release());
  if (Session.SystemLog != 0) ToSystemLog(text);
  // Logging must not disturb the error number that a later Fatal reports.
  errno = saved_errno;
  return result;
}

void Fatal(std::string_view message) {
  int error_number = errno;
  std::string error_text = DosErrorText(error_number);
  char numbers[256];
  std::snprintf(numbers, sizeof numbers, "\n! Error # %i (%s) Dos Error # %i Heap %u (%u)",
                error_number, error_text.c_str(), DosLastError(), DosHeapAvailable(), LargestBlock());
  std::string line(kFailureMark);
  line.append(message);
  line.append(numbers);
  errno = error_number;
  WriteLog(line);
  if (fatal_output_flush != nullptr) fatal_output_flush();  // the screen shows what came before the fatal line
  errno = error_number;
  ConsoleWriteError(line);
  ConsoleWriteError("\n");
  CloseAllStreams();
  // Exit code 0 is a normal end: a failure with no error number behind it
  // (a missing /U, WAFFLE unset) still ends as one.
  EndProgram(error_number != 0 ? error_number : 1);
}

void SetFatalOutputFlush(void (*flush)()) { fatal_output_flush = flush; }

void LogDateLine() {
  char line[128];
  std::tm now = ClockLocalTime();
  ClockFormat(line, sizeof line, "+ %a, %d %b %Y (%I:%M:%S %p)", now);
  WriteLog(line);
}
