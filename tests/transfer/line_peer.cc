/*
 * Starts a program on one end of a socket pair and keeps the other end for the door. Finish closes
 * that end and reaps the program; it resets both members to -1, so the destructor can call it
 * again.
 */
#include "transfer/line_peer.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

LinePeer::LinePeer(const std::vector<std::string>& argv, const std::string& cwd) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
  door_fd_ = pair[0];
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
  // If the program kept a copy of the door's end, it would never see end of input.
  posix_spawn_file_actions_addclose(&actions, pair[0]);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  close(pair[1]);
}

LinePeer::~LinePeer() {
  // Killed first, because the wait in Finish has no time limit.
  if (pid_ > 0) kill(pid_, SIGKILL);
  Finish();
}

std::string LinePeer::LineSetting() const { return "fd:" + std::to_string(door_fd_); }

int LinePeer::Finish() {
  if (door_fd_ >= 0) close(door_fd_);
  door_fd_ = -1;
  if (pid_ <= 0) return -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  // A program ended by SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
