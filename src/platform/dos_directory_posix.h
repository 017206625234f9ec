// What a DosDirectory handle holds, shared by the file and the search services
// of the platform (not for the door: it sees the handle only as a pointer).
#pragma once

#include <string>

struct DosDirectory {
  int fd = -1;
  std::string path;  // the Linux path, for the search that ignores letter case
  bool listed = false;  // a search has moved the descriptor's offset from the start
};
