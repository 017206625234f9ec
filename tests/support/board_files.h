// Files of a test board: a directory of its own, removed afterwards, and the
// small file operations the tests, benchmarks and fuzz targets all need.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// A new directory under base (TMPDIR, else /tmp, when base is empty), named
/// prefix plus a unique tail, removed with everything in it afterwards.
class ScopedTempDir {
 public:
  explicit ScopedTempDir(const std::string& base = "", const std::string& prefix = "tessary-test-");
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::string& path() const { return path_; }
  /// path() + "/" + relative
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

/// Writes a file, making its parent directories; false when it cannot be written.
bool WriteFile(const std::string& path, std::string_view bytes);
/// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path);
/// True when the path exists.
bool PathExists(const std::string& path);
/// Names in a directory (no dot-names), sorted.
std::vector<std::string> ListDir(const std::string& path);
/// Makes the directory and its parents.
void MakeDirs(const std::string& path);
/// Removes the path and, for a directory, everything under it.
void RemoveTree(const std::string& path);
/// A shell script (the body after "#!/bin/sh"), executable.
void WriteScript(const std::string& path, const std::string& body);
/// The text with its carriage returns left out: a log's DOS line ends read as "\n".
std::string WithoutCarriageReturns(std::string_view text);

/// An exclusive lock on a file every process of the machine sees. ctest runs
/// each test case as a process of its own, several at once: cases that need a
/// resource there is one of (the news server, /dev/full, which the door's
/// sharing locks make one writer's at a time) take it in turn.
class MachineLock {
 public:
  explicit MachineLock(std::string path) : path_(std::move(path)) {}
  ~MachineLock() { Release(); }
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;
  /// Waits at most wait_s seconds for the lock; false when another held it all that time.
  bool Acquire(int wait_s);
  void Release();
  bool held() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

/// The lock of /dev/full, which the disk-full cases write to.
constexpr char kFullDeviceLock[] = "/tmp/tessary-dev-full.lock";
