// Shared test fixtures: a temporary directory, a small Waffle board in it, and
// the fakes installed at the platform edge.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/clock_fake.h"
#include "platform/console_fake.h"

/// A directory under the system's temporary directory, removed afterwards.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::string& path() const { return path_; }
  /// path() + "/" + relative
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

/// Writes a file, making its parent directories.
void WriteFile(const std::string& path, const std::string& bytes);
/// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path);
/// True when the path exists.
bool PathExists(const std::string& path);
/// Names in a directory (no dot-names), sorted.
std::vector<std::string> ListDir(const std::string& path);

/// Result of running the real door binary.
struct ProcessResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

/// Runs a program with arguments, in a working directory, with extra environment
/// ("NAME=value"; "NAME" alone removes it), feeding stdin. Waits at most timeout_s.
ProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::vector<std::string>& env, const std::string& stdin_bytes,
                         int timeout_s = 60);

/// A small Waffle board in a temporary directory: static file, forums file,
/// user directory for user JOE, configuration file, and the environment set.
class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Writes the configuration file with the board's settings plus extra lines.
  void WriteConfig(const std::string& extra_lines = "");
  /// Runs the door in-process; returns its exit code.
  int RunDoorWith(const std::vector<std::string>& args);
  /// The log file's text.
  std::string Log() const;

  ScopedTempDir dir;
  FakeClock clock;
  FakeConsole console;
};
