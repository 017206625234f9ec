// Helpers shared by the session tests.
#pragma once

#include <string>

/// The path as the door writes its work directories: every "/" as "\".
inline std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}
