// Paths and command tails of the transfer steps, built at full length (a tail
// cut short would run a different command), and the line hand-over.
#pragma once

#include <cstdint>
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

/// Hands the line to a transfer program and takes it back, in the one order
/// that every transfer uses; the program's exit code.
/// file_bytes bounds what the program may write (as RunCommand takes it).
int16_t RunTransferProgram(std::string_view tail, int64_t file_bytes = -1);
