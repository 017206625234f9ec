// Whole runs of the real door on a small board, with the shipped batch files,
// real zip/unzip and lrzsz, and the interpreter stand-in beside the door.
#pragma once

#include <string>
#include <vector>

#include "test_support.h"

class EndToEndTest : public DoorTest {
 protected:
  void SetUp() override;

  /// Environment for the door: configuration, static file, PATH with the
  /// test's own programs first and the shipped batch files after them.
  std::vector<std::string> DoorEnv() const;
  /// The door as a local caller with keys piped to its standard input.
  ProcessResult RunLocal(const std::vector<std::string>& args, const std::string& keys);
  /// A shell script of the test's own, found on PATH before the shipped files.
  void AddProgram(const std::string& name, const std::string& script);
  /// Stand-ins for Waffle's news and mail programs that record into Recorded().
  void AddRecordingHandOffs();
  /// What the recording news and mail programs saw.
  std::string Recorded() const;
  /// Unpacks an archive with the real unzip into a new directory; its path.
  std::string Unzip(const std::string& archive, const std::string& name);
  /// Writes a zip with the real zip from the files given (name, bytes).
  void Zip(const std::string& archive, const std::vector<std::pair<std::string, std::string>>& files);
  /// The join file as it is now.
  std::string Join() const;
  /// A bulletin of hardly compressible text, to make a packet big.
  void AddBigBulletin(std::size_t bytes);
  /// True when the three work directories are gone.
  bool WorkDirsGone() const;

  std::string join_before;
  std::string bin;
};

/// A program run by the test on the caller's end of the line (the pty master)
/// as the caller's terminal program would run it.
/// In a child just forked: runs the program in cwd with the socket as its
/// standard input and output and its error output thrown away. Never returns
/// (126: no such directory, 127: the program did not start).
[[noreturn]] void ExecOnSocket(const std::vector<std::string>& argv, const std::string& cwd, int socket_fd);

class CallerProgram {
 public:
  CallerProgram(const std::vector<std::string>& argv, const std::string& cwd, int line_fd);
  ~CallerProgram();
  CallerProgram(const CallerProgram&) = delete;
  CallerProgram& operator=(const CallerProgram&) = delete;
  /// Its exit code, or -1 when it was still running after timeout_ms (then killed).
  int Wait(int timeout_ms);
  /// Kills it at once.
  void Kill();

 private:
  int pid_ = -1;
};
