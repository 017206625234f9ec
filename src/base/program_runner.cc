#include "base/program_runner.h"

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "base/activity_log.h"
#include "base/door_session.h"
#include "platform/clock.h"
#include "platform/dos_dir.h"
#include "platform/dos_env.h"
#include "platform/dos_file.h"
#include "platform/path_probe.h"
#include "platform/spawn.h"

ProgramRunnerState ProgramRunner;

namespace {

// A DOS command line holds a length byte, at most 127 characters and a CR.
constexpr size_t kDosTailLimit = 127;

// COMSPEC as the sysop set it; without one, the interpreter stand-in that is
// installed beside the door, so that the batch files are found as DOS would.
std::string CommandInterpreter() {
  if (std::optional<std::string> comspec = DosGetEnv("COMSPEC")) return *comspec;
  std::string own = SpawnOwnDirectory();
  return own.empty() ? std::string("tscmd") : own + "/tscmd";
}

void LogTailWhenDebugging(std::string_view tail) {
  if (Session.Debug) WriteLog(tail);
}

std::string TakeSwapFileName() { return DosTempName(Session.ScanDir.view(), "TS"); }

// The name is taken (the file made) so that no other run can have it, and
// given back whatever the child did; under a SwapFileHold the held one is
// used and kept.
class SwapFileName {
 public:
  SwapFileName() : own_(ProgramRunner.SwapFileHolds == 0) {
    if (!own_ && ProgramRunner.HeldSwapFile.empty()) ProgramRunner.HeldSwapFile = TakeSwapFileName();
    name_ = own_ ? TakeSwapFileName() : ProgramRunner.HeldSwapFile;
  }
  ~SwapFileName() {
    if (own_ && !name_.empty()) DosRemove(name_);
  }
  SwapFileName(const SwapFileName&) = delete;
  SwapFileName& operator=(const SwapFileName&) = delete;
  const std::string& name() const { return name_; }

 private:
  bool own_;
  std::string name_;
};

// Linux start errors in the terms of the DOS EXEC error codes.
int DosExecError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return 2;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return 5;
    case ENOMEM:
    case EAGAIN:
      return 8;
    case E2BIG:
      return 10;
    case ENOEXEC:
    case ELIBBAD:
      return 11;
    case EMFILE:
    case ENFILE:
      return 4;
    default:
      return 31;  // general failure
  }
}

// The caller's time left, never below nothing, and the grace after it.
SpawnLimits LimitsForNow(int64_t file_bytes) {
  SpawnLimits limits;
  int64_t online = static_cast<int32_t>(ClockMilliseconds() - Session.StartClock);
  int64_t left = static_cast<int64_t>(Session.MinutesAllowed) * 60000 - online;
  limits.time_ms = (left > 0 ? left : 0) + static_cast<int64_t>(Session.ProgramGrace) * 1000;
  limits.file_bytes = file_bytes;
  return limits;
}

int Spawn(const std::string& program, const std::vector<std::string>& argv) {
  int result = SpawnAndWait(program, argv, {}, &ProgramRunner.ChildLimits);
  ProgramRunner.RanOutOfTime = ProgramRunner.ChildLimits.timed_out;
  return result;
}

[[noreturn]] void FailedExec(int dos_error) {
  WriteLog(FormatScratch("! DOS EXEC call failed. Error is %d: ", dos_error));
  // DosExecError never gives 1; its line stays so that every DOS EXEC error
  // code keeps its text.
  switch (dos_error) {
    case 1: Fatal("! Bad function.\n");
    case 2: Fatal("! Program file not found.\n");
    case 5: Fatal("! Access to program file denied.\n");
    case 8: Fatal("! Insufficient memory to run program.\n");
    case 10: Fatal("! Bad environment.\n");
    case 11: Fatal("! Bad format.\n");
    default:
      Fatal(FormatScratch("! Unexpected error code #%d (decimal).\nConsult DOS technical reference manual.\n",
                          dos_error));
  }
}

// The batch files send the error output of their programs to the file that
// TESSARY_ERRORS names (an absolute path: tsrcv.bat changes directory), in the
// TScan work directory. It is made by the first line written to it, and an
// earlier child's is removed before every child program.
constexpr int kErrorLinesLogged = 5;
constexpr size_t kErrorLineShown = 200;

constexpr char kChildErrorName[] = "CHILD.ERR";

std::string ChildErrorFile() { return std::string(Session.ScanDir.view()) + "\\" + kChildErrorName; }

void StartChildErrors() {
  // With no TScan directory there is no error file: none named before (by
  // an earlier run in this process, or the environment) may be written.
  if (Session.ScanDir.empty()) {
    DosSetEnv("TESSARY_ERRORS", std::nullopt);
    return;
  }
  // Nothing done here may show as the failing call of a later fatal line.
  int saved_errno = errno, saved_dos_error = DosLastError();
  // The name is found once for a TScan directory given from the root; the
  // programs write it as named.
  std::string_view scan = Session.ScanDir.view();
  bool rooted = scan.starts_with('/') || scan.starts_with('\\');
  if (!rooted || ProgramRunner.ChildErrorsFor != scan) {
    std::string file = ChildErrorFile();
    if (DosExists(file)) DosRemove(file);
    ProgramRunner.ChildErrorsFor = std::string(scan);
    ProgramRunner.ChildErrorsPath = AbsolutePath(DosResolvePath(file));
  } else {
    SpawnRemoveChildFile(ProgramRunner.ChildErrorsPath);
  }
  DosSetEnv("TESSARY_ERRORS", ProgramRunner.ChildErrorsPath);
  errno = saved_errno;
  DosNoteError(saved_dos_error);
}

}  // namespace

int16_t RunCommand(std::string_view tail, int64_t file_bytes) {
  // A tail cut short is another command: its last path may name a directory
  // above the work directories. It is not run, and the step fails as it does
  // when its program leaves nothing behind.
  if (!CommandTailFits(tail)) {
    WriteLog("! Command line too long to run: " + std::string(tail));
    return -1;
  }
  StartChildErrors();
  ProgramRunner.RanOutOfTime = false;
  int16_t code = Session.SwapMode == kSwapModeSwapper ? RunWithSwapper(tail, file_bytes) : RunWithSpawnKit(tail, file_bytes);
  if (ProgramRunner.RanOutOfTime) WriteLog(FormatScratch("! Out of time, ended: %.200s", std::string(tail).c_str()));
  return code;
}

bool ProgramRanOutOfTime() { return ProgramRunner.RanOutOfTime; }

SwapFileHold::SwapFileHold() { ++ProgramRunner.SwapFileHolds; }

SwapFileHold::~SwapFileHold() {
  if (--ProgramRunner.SwapFileHolds > 0 || ProgramRunner.HeldSwapFile.empty()) return;
  DosRemove(ProgramRunner.HeldSwapFile);
  ProgramRunner.HeldSwapFile.clear();
}

int64_t ReplyLimitBytes() { return static_cast<int64_t>(Session.ReplyLimit) * 1024; }

void LogChildErrors() {
  ProgramRunner.LastChildErrors.clear();
  if (Session.ScanDir.empty()) return;
  // A fatal line may follow: its error numbers stay those of the failure.
  int saved_errno = errno;
  DosFile opened(DosExists(ChildErrorFile()) ? DosOpenRegular(ChildErrorFile(), "rt") : nullptr);
  DosStream* file = opened.get();
  errno = saved_errno;
  if (file == nullptr) return;
  std::vector<std::string> last;
  char buffer[256];
  std::string line;
  while (DosGets(file, buffer, sizeof buffer)) {
    line += buffer;
    if (!line.empty() && line.back() != '\n' && !DosEof(file)) continue;  // the rest of a long line follows
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // A transfer program redraws its progress on one line with CRs: what it
    // last drew (the last piece that is not blank) is how it ended.
    for (size_t cr; (cr = line.rfind('\r')) != std::string::npos;) {
      if (line.find_first_not_of(" \t", cr + 1) != std::string::npos) {
        line.erase(0, cr + 1);
        break;
      }
      line.resize(cr);
    }
    if (line.find_first_not_of(" \t") != std::string::npos) {
      if (line.size() > kErrorLineShown) line.resize(kErrorLineShown);
      for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';  // progress output's CRs and the like
      }
      last.push_back(line);
      if (last.size() > kErrorLinesLogged) last.erase(last.begin());
    }
    line.clear();
  }
  opened.reset();
  for (const std::string& shown : last) {
    WriteLog("! " + shown);
    if (!ProgramRunner.LastChildErrors.empty()) ProgramRunner.LastChildErrors += "; ";
    ProgramRunner.LastChildErrors += shown;
  }
  errno = saved_errno;
}

bool CommandTailFits(std::string_view tail) { return Session.SwapMode != kSwapModeSwapper || tail.size() <= kDosTailLimit; }

int16_t RunWithSwapper(std::string_view tail, int64_t file_bytes) {
  ProgramRunner.ChildLimits = LimitsForNow(file_bytes);
  SwapFileName swap_file;
  std::string program = CommandInterpreter();
  LogTailWhenDebugging(tail);
  uint8_t exit_code = 0;
  int result = SwapAndExec(program, tail, exit_code, swap_file.name());
  int16_t signed_code = static_cast<int8_t>(exit_code);
  switch (result) {
    case kSwapRan:
      return signed_code;
    // The swapper on this system always has its memory: SwapAndExec reports
    // only kSwapRan and kSwapExecFailed. The other two answers stay so that
    // its result is read in full, as a swapper that shrinks memory gives it.
    case kSwapNoShrink:
      WriteLog("+ Unable to shrink DOS memory block.");
      break;
    case kSwapNoSave:
      WriteLog("+ Unable to save program to memory or disk.");
      break;
    case kSwapExecFailed:
      FailedExec(signed_code);
    default:
      break;
  }
  return -1;
}

int16_t RunWithSpawnKit(std::string_view tail, int64_t file_bytes) {
  ProgramRunner.ChildLimits = LimitsForNow(file_bytes);
  SwapFileName swap_file;
  std::string program = CommandInterpreter();
  LogTailWhenDebugging(tail);
  // Both forms of the kit run the same way here: Linux needs no image moved
  // out of the way, so the swap location is only held for the run.
  int result = Spawn(program, {program, std::string(tail)});
  return static_cast<int16_t>(result);
}

int SwapAndExec(const std::string& program, std::string_view tail, uint8_t& exit_code,
                const std::string& /*swap_file*/) {
  std::string dos_tail(tail.substr(0, kDosTailLimit));
  int result = Spawn(program, {program, dos_tail});
  if (result < 0) {
    exit_code = static_cast<uint8_t>(DosExecError(errno));
    return kSwapExecFailed;
  }
  exit_code = static_cast<uint8_t>(result);
  return kSwapRan;
}
