// The caller's end of a line: a socket pair whose far end a real program
// (rz or sz) works on, as a caller's terminal program would.
#pragma once

#include <string>
#include <vector>

class LinePeer {
 public:
  /// Starts argv in cwd with the far end of the pair as its stdin and stdout.
  LinePeer(const std::vector<std::string>& argv, const std::string& cwd);
  ~LinePeer();
  LinePeer(const LinePeer&) = delete;
  LinePeer& operator=(const LinePeer&) = delete;
  /// "fd:N" for the door's end, inheritable by the door's children.
  std::string LineSetting() const;
  /// Closes the door's end and waits for the program; its exit code.
  int Finish();

 private:
  int door_fd_ = -1;
  int pid_ = -1;
};
