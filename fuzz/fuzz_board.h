// What every fuzz target shares: one temporary board per process, the fakes
// at the platform edge, and a clean door before each input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/door_exit.h"
#include "base/door_session.h"
#include "support/clock_fake.h"
#include "support/console_fake.h"
#include "platform/dos_env.h"
#include "session/door_flow.h"
#include "support/board_builder.h"
#include "support/board_files.h"

namespace fuzz_board {

inline FakeClock clock;
inline FakeConsole console;

/// Where the board goes: TESSARY_FUZZ_BASE lets the runner clear away what a
/// crashed run leaves; otherwise memory-backed when the machine has it, as
/// every input writes files.
inline std::string BoardBase() {
  const char* chosen = std::getenv("TESSARY_FUZZ_BASE");
  if (chosen != nullptr && *chosen != '\0') return chosen;
  return std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
}

/// The board, made on first use and removed when the fuzzer ends normally.
/// The working directory stays as it is: libFuzzer reads its corpus by the
/// paths it was given.
inline const Board& TheBoard() {
  static ScopedTempDir dir(BoardBase(), "tessary-fuzz-");
  static const Board board(dir.path());
  return board;
}

/// The board's directory.
inline const std::string& Dir() { return TheBoard().Root(); }

/// Dir() + "/" + relative.
inline std::string At(std::string_view relative) { return TheBoard().At(relative); }

/// Writes the file, making its parent directories.
inline void Put(std::string_view relative, std::string_view bytes) { WriteFile(At(relative), bytes); }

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
  FreshDoor(clock, console);
  clock.Set(0, 1);
  SetBoardTime(clock);
  std::tm when = clock.LocalTime();
  when.tm_zone = "EST";
  clock.SetLocalTime(when);
  console = FakeConsole();
  console.type_ahead = false;
  std::error_code ignored;
  std::filesystem::remove(TheBoard().LogFile(), ignored);
  StartUpSession(TheBoard(), At("tmp"));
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
