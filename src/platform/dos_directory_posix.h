// What a DosDirectory handle holds, shared by the file and the search services
// of the platform (not for the door: it sees the handle only as a pointer).
#pragma once

#include <cstddef>
#include <deque>
#include <string>

struct DosDirectory {
  int fd = -1;
  std::string path;  // the Linux path, for the search that ignores letter case
  bool listed = false;  // a search has moved the descriptor's offset from the start
  // Files of the directory opened ahead of their reading (DosReadAheadIn),
  // in the order they are to be read, each waiting for DosOpenListed.
  struct Ahead {
    std::string name;
    int fd;
    bool advised;  // the system was asked to read it in
  };
  std::deque<Ahead> ahead;
  std::size_t ahead_limit = 0;  // DosReadAheadLimit when the first were opened ahead
  std::size_t opened_ahead = 0;  // files opened ahead so far, for the look at every so many
  bool cold = true;  // the last file looked at was not in memory: files opened ahead are advised
};
