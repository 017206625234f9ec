// Paths joined from a directory and a name, at full length.
#pragma once

#include <string>
#include <string_view>

/// The parts joined with a DOS backslash: "dir\\name".
inline std::string DosPath(std::string_view dir, std::string_view name) {
  std::string path(dir);
  path += '\\';
  path += name;
  return path;
}

/// The parts joined with a slash, as the directory searches are written.
inline std::string SearchPath(std::string_view dir, std::string_view name) {
  std::string path(dir);
  path += '/';
  path += name;
  return path;
}
