// A second door process for sharing tests: a forked child that opens one file
// through the DOS file layer and holds it until told to let go.
#pragma once

#include <string>

class OtherProcess {
 public:
  /// Forks the child and waits until it has tried to open the file.
  OtherProcess(const std::string& path, const char* mode);
  /// Releases the file (if still held) and reaps the child.
  ~OtherProcess();
  OtherProcess(const OtherProcess&) = delete;
  OtherProcess& operator=(const OtherProcess&) = delete;

  /// True when the child's open succeeded.
  bool opened() const { return opened_; }
  /// Has the child close the file; returns once it is closed.
  void Release();

 private:
  int pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  bool opened_ = false;
  bool released_ = false;
};
