// What every fuzz target shares: one temporary board per process, the fakes
// at the platform edge, and a clean door before each input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock_fake.h"
#include "platform/console_fake.h"
#include "platform/dos_env.h"
#include "base/door_exit.h"
#include "session/door_flow.h"
#include "base/door_session.h"

namespace fuzz_board {

inline FakeClock clock;
inline FakeConsole console;

/// Removes the board when the fuzzer ends normally.
struct BoardDir {
  std::filesystem::path path;
  BoardDir() {
    // TESSARY_FUZZ_BASE lets the runner clear away what a crashed run leaves;
    // otherwise memory-backed when the machine has it, as every input writes files.
    const char* chosen = std::getenv("TESSARY_FUZZ_BASE");
    std::filesystem::path base = chosen != nullptr && *chosen != '\0' ? std::filesystem::path(chosen)
                                 : std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                       : std::filesystem::temp_directory_path();
    std::random_device random;
    for (;;) {
      path = base / ("tessary-fuzz-" + std::to_string(random()));
      if (std::filesystem::create_directory(path)) break;
    }
  }
  ~BoardDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

/// The board's directory, made on first use. The working directory stays as it
/// is: libFuzzer reads its corpus by the paths it was given.
inline const std::string& Dir() {
  static BoardDir dir;
  static const std::string text = dir.path.string();
  return text;
}

/// Dir() + "/" + relative.
inline std::string At(std::string_view relative) { return Dir() + "/" + std::string(relative); }

/// Writes the file, making its parent directories.
inline void Put(std::string_view relative, std::string_view bytes) {
  std::filesystem::path path = At(relative);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string_view Bytes(const uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

/// The input cut at each occurrence of the separator, into at most `parts` pieces
/// (the last piece keeps any further separators).
inline std::vector<std::string_view> Split(std::string_view input, std::string_view separator, std::size_t parts) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < parts) {
    std::size_t at = input.find(separator);
    if (at == std::string_view::npos) break;
    out.push_back(input.substr(0, at));
    input.remove_prefix(at + separator.size());
  }
  out.push_back(input);
  out.resize(parts);
  return out;
}

/// Text-mode readers stop at Ctrl-Z; lines appended after the input must be read.
inline std::string WithoutCtrlZ(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != 0x1A) out += c;
  }
  return out;
}

/// Start values of the door, the fakes installed, the log emptied; Session
/// points at the board as start-up leaves it.
inline void Fresh() {
  CloseAllStreams();
  ResetDoor();
  ClockInstall(&clock);
  ConsoleInstall(&console);
  clock.Set(0, 1);
  std::tm when{};
  when.tm_year = 126;
  when.tm_mon = 11;
  when.tm_mday = 21;
  when.tm_hour = 10;
  when.tm_min = 49;
  when.tm_zone = "EST";
  clock.SetLocalTime(when);
  console = FakeConsole();
  console.type_ahead = false;
  std::error_code ignored;
  std::filesystem::remove(At("tessary.log"), ignored);
  Session.UserId = "JOE";
  Session.RealName = "Joe Smith";
  Session.BBSid = "TESTBBS";
  Session.LogFile = At("tessary.log");
  Session.StaticFile = At("waffle/system/static");
  Session.UserDir = At("waffle/user");
  Session.ForumsFile = "forums";
  Session.FromTemplate = "%A (%W)";
  Session.ScanDir = At("tmp");
  Session.MsgDir = At("tmp");
  Session.CompDir = At("tmp");
  Session.MaxMsgsPer = 100;
  Session.MaxMsgsTotal = 500;
  std::filesystem::create_directories(At("tmp"));
}

/// Runs one step of the door; an ordinary end of the run (Fatal, EndProgram) is
/// an answer to bad input, not a fault, so it is let through.
template <typename Body>
void Run(const Body& body) {
  (void)RunCatchingExit(body);
  CloseAllStreams();
}

}  // namespace fuzz_board
