/*
 * Forks a child that opens a file and answers over one pipe, then waits on the other until a byte
 * tells it to close the file and acknowledge.
 */
#include "platform/other_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/dos_file.h"

OtherProcess::OtherProcess(const std::string& path, const char* mode) {
  int down[2], up[2];
  if (pipe(down) != 0 || pipe(up) != 0) std::abort();
  pid_ = fork();
  if (pid_ == 0) {
    close(down[1]);
    close(up[0]);
    DosStream* stream = DosOpen(path, mode);
    char answer = stream != nullptr ? 'Y' : 'N';
    if (write(up[1], &answer, 1) != 1) _exit(1);
    char command;
    if (read(down[0], &command, 1) < 0) _exit(1);
    if (stream != nullptr) DosClose(stream);
    if (write(up[1], &answer, 1) != 1) _exit(1);
    _exit(0);
  }
  close(down[0]);
  // With the parent's copy of this write end closed, its read below meets end of file, and so
  // gives 'N', if the child dies without answering.
  close(up[1]);
  to_child_ = down[1];
  from_child_ = up[0];
  char answer = 'N';
  if (read(from_child_, &answer, 1) != 1) answer = 'N';
  opened_ = answer == 'Y';
}

void OtherProcess::Release() {
  if (released_) return;
  released_ = true;
  char command = 'C', ack;
  if (write(to_child_, &command, 1) == 1) {
    if (read(from_child_, &ack, 1) != 1) ack = 0;
  }
}

OtherProcess::~OtherProcess() {
  Release();
  close(to_child_);
  close(from_child_);
  int status = 0;
  waitpid(pid_, &status, 0);
}
