// The measured pieces, each run in a process of its own by the benchmark's
// driver. Each one sets up what it needs untimed, times only its own section
// and prints "seconds <x>" (and a "note" line) for the driver.
//
// Downloads run the door's own steps in-process: the command line, the
// configuration, the scan list, the area scan with the packet writer, and the
// close of every stream. Compressing and sending are left out, so that no
// archiver or transfer program is in the figures.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "base/door_exit.h"
#include "base/door_session.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"
#include "platform/spawn.h"
#include "records/scan_list_record.h"
#include "reply/hand_off_file.h"
#include "reply/qwk_reply.h"
#include "reply_packet.h"
#include "session/command_line.h"
#include "session/configuration.h"
#include "spool_generator.h"
#include "waffle/area_scan.h"
#include "waffle/scan_list.h"

namespace pieces {

/// The local screen of a run nobody watches.
class QuietConsole : public ConsoleBackend {
 public:
  void Write(std::string_view) override {}
  void WriteError(std::string_view) override {}
  bool KeyWaiting() override { return false; }
  int ReadKey() override { return -1; }
  void Clear() override {}
  void SetCursor(int, int) override {}
};

using SteadyTime = std::chrono::steady_clock::time_point;
inline SteadyTime Now() { return std::chrono::steady_clock::now(); }
inline double Since(SteadyTime start) { return std::chrono::duration<double>(Now() - start).count(); }

inline int Report(double seconds, const std::string& note) {
  std::printf("seconds %.6f\nnote %s\n", seconds, note.c_str());
  return 0;
}

/// The door's start-up up to the scan list: a local caller with the board's settings.
inline void StartDoor() {
  Session.StartClock = ClockMilliseconds();
  const char* args[] = {"tessary", "/UJOE", "/BLOCAL", "Joe", "Bench"};
  ParseCommandLine(5, args);
  ReadConfiguration();
  PrepareWorkDirs();
  OpenJoinFiles();
}

/// Runs body as the door's entry does; a run that ended through EndProgram fails the piece.
template <typename Body>
bool RunAsDoor(Body body) {
  static QuietConsole quiet;
  ConsoleInstall(&quiet);
  std::optional<int> ended = RunCatchingExit(body);
  CloseAllStreams();
  ConsoleInstall(nullptr);
  if (ended) std::fprintf(stderr, "the door ended with exit code %d; see its log\n", *ended);
  return !ended;
}

inline long long DirectoryBytes(const std::string& dir) {
  long long bytes = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    if (entry.is_regular_file()) bytes += static_cast<long long>(entry.file_size());
  }
  return bytes;
}

/// Floor: find every message file of the board and read it once. With copy
/// set, everything read is also written to one output file.
inline int ReadEveryMessage(const std::string& root, int areas, bool copy) {
  static char buffer[65536];
  DosStream* out = copy ? DosOpen(root + "/tmp/floor.out", "wb") : nullptr;
  long long bytes = 0;
  long files = 0;
  SteadyTime start = Now();
  for (int a = 1; a <= areas; ++a) {
    std::string dir = AreaDirectory(root, a);
    DosFind find;
    for (bool more = find.First(dir + "/*."); more; more = find.Next()) {
      DosStream* in = DosOpen(dir + "/" + std::string(find.Name()), "rb");
      if (in == nullptr) continue;
      ++files;
      for (size_t n; (n = DosRead(in, buffer, sizeof buffer)) > 0;) {
        bytes += static_cast<long long>(n);
        if (out != nullptr) DosWrite(out, buffer, n);
      }
      DosClose(in);
    }
  }
  if (out != nullptr) DosClose(out);
  double seconds = Since(start);
  std::filesystem::remove(root + "/tmp/floor.out");
  return Report(seconds, std::to_string(files) + " files, " + std::to_string(bytes) + " bytes");
}

/// A download of the given kind (a packet_mode value: QWK, text, rnews), archiver excluded.
inline int Download(int mode) {
  double seconds = 0;
  bool ran = RunAsDoor([&] {
    StartDoor();
    SteadyTime start = Now();
    BuildScanList();
    Session.PacketMode = static_cast<int16_t>(mode);
    ScanAreas();
    CloseAllStreams();
    seconds = Since(start);
  });
  if (!ran) return 1;
  std::string out = DosResolvePath(Session.MsgDir.view());
  char note[160];
  std::snprintf(note, sizeof note, "%.0f messages, %lld bytes", static_cast<double>(Session.TotalFound),
                DirectoryBytes(out));
  std::filesystem::remove_all(out);
  return Report(seconds, note);
}

/// The scan list of the board, against its join file.
inline int ScanList() {
  double seconds = 0;
  bool ran = RunAsDoor([&] {
    StartDoor();
    SteadyTime start = Now();
    BuildScanList();
    seconds = Since(start);
  });
  if (!ran) return 1;
  return Report(seconds, std::string("areas ") + Session.AreaCount.c_str());
}

/// Floor: read the forums file and the join file once, line by line, and write
/// one scan-list record per area.
inline int ScanListFloor(const std::string& root, int areas) {
  static char line[256];
  static uint8_t record[scan_record::kSize] = {};
  long lines = 0;
  SteadyTime start = Now();
  for (const char* name : {"/system/forums", "/user/JOE/JOIN"}) {
    DosStream* in = DosOpen(root + name, "rt");
    while (in != nullptr && DosGets(in, line, sizeof line)) ++lines;
    if (in != nullptr) DosClose(in);
  }
  DosStream* out = DosOpen(root + "/tmp/floor.scn", "wb+");
  for (int a = 0; a <= areas; ++a) DosWrite(out, record, sizeof record);
  DosClose(out);
  double seconds = Since(start);
  std::filesystem::remove(root + "/tmp/floor.scn");
  return Report(seconds, std::to_string(lines) + " lines");
}

/// Imports a reply packet of the given number of replies; COMSPEC names the hand-off reader.
inline int ImportReplies(int replies, int areas) {
  double seconds = 0;
  bool ran = RunAsDoor([&] {
    StartDoor();
    BuildScanList();
    std::string path = DosResolvePath(Session.MsgDir.view()) + "/BENCH.MSG";
    WriteTextFile(path, MakeReplyMessages("BENCH", replies, areas, 7));
    SteadyTime start = Now();
    ImportReplyMessages();
    seconds = Since(start);
  });
  if (!ran) return 1;
  // Every reply the reader refused or the door skipped leaves a "!" line.
  std::ifstream log(DosResolvePath(Session.LogFile.view()));
  int failures = 0;
  for (std::string line; std::getline(log, line);) failures += line.rfind("! ", 0) == 0;
  return Report(seconds, std::to_string(replies) + " replies, " + std::to_string(failures) + " failed");
}

/// A hand-off file of a typical reply's size, made as the door makes it; the
/// command tail that hands it over, or nothing when the door could not start.
inline std::optional<std::string> TypicalHandOff() {
  std::string tail;
  bool ran = RunAsDoor([&] {
    StartDoor();
    DosStream* file = CreateHandOffFile();
    WriteHandOffHeader(file, ReplyTarget::kNews, "", "bench.area1", "Reply");
    for (int i = 0; i < 10; ++i) DosPuts(file, "a line of a reply, about as long as most of them are\n");
    DosClose(file);
    tail = HandOffCommandTail(ReplyTarget::kNews, "");
  });
  if (!ran) return std::nullopt;
  return tail;
}

/// Floor: the hand-off reader alone, run as often as the import runs it, on a
/// hand-off file of a typical reply's size.
inline int HandOffFloor(int runs) {
  std::optional<std::string> handed = TypicalHandOff();
  const char* program = std::getenv("COMSPEC");
  if (!handed || program == nullptr) return 1;
  std::string tail = *handed;
  int failed = 0;
  SteadyTime start = Now();
  for (int i = 0; i < runs; ++i) failed += SpawnAndWait(program, {program, tail}) != 0;
  double seconds = Since(start);
  return Report(seconds, std::to_string(runs) + " runs, " + std::to_string(failed) + " failed");
}

/// The least a program run costs: posix_spawn and waitpid of the same
/// program with the same argument, runs times, nothing of the door around it.
inline int PlainSpawnFloor(int runs) {
  std::optional<std::string> handed = TypicalHandOff();
  const char* program = std::getenv("COMSPEC");
  if (!handed || program == nullptr) return 1;
  std::string tail = *handed;
  std::string name = program;
  char* argv[] = {name.data(), tail.data(), nullptr};
  int failed = 0;
  SteadyTime start = Now();
  for (int i = 0; i < runs; ++i) {
    pid_t pid = -1;
    int status = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0 || waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ++failed;
    }
  }
  double seconds = Since(start);
  return Report(seconds, std::to_string(runs) + " runs, " + std::to_string(failed) + " failed");
}

}  // namespace pieces
