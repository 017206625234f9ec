// The caller's join file held in memory: read once, looked up by area name.
// Boards carry thousands of areas and a caller may join thousands of them, so
// the file is never reread per area.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct DosStream;

/// One non-empty line of the join file.
struct JoinLine {
  /// The text before the first blank, spelled as the file has it (the whole
  /// line when it has no blank).
  std::string Name;
  /// Everything after the first blank, in full (may be longer than a pointer field).
  std::string Pointer;
  /// The line had a blank, so it carries a pointer.
  bool HasBlank = false;
  /// A line has been written for it into the new join file.
  bool Written = false;
};

/// Reads one whole line, however long, without its line end; false at the end.
bool ReadWholeLine(DosStream* file, std::string& line);

/// Reads the join file unless it is already held. The file is opened for reading
/// and appending, so a missing join file is created empty; when it cannot be
/// opened, "Error opening <path>" goes to the error output and the run ends
/// with exit code 1.
void LoadJoinLines();

/// The line end of the join file read: "\n" when its first line ends so, else
/// CR LF (also for a missing or empty file).
std::string_view JoinLineEnd();

/// Every line held, in file order.
std::vector<JoinLine>& HeldJoinLines();

/// Positions in HeldJoinLines() of the lines of an area, in file order (empty
/// when the caller has not joined it).
const std::vector<std::size_t>& JoinLinesOf(std::string_view area_name);

/// The pointer a line gives an area's LastRead: at most 10 characters, "0" for
/// a line without a pointer.
std::string_view JoinPointerText(const JoinLine& line);

/// The join file as held during a run.
struct JoinLinesState {
  /// The file has been read.
  bool Loaded = false;
  /// Its line end (see JoinLineEnd).
  std::string LineEnd = "\r\n";
  /// Its lines, in file order, and their positions by folded area name.
  std::vector<JoinLine> Lines;
  std::unordered_map<std::string, std::vector<std::size_t>> ByName;
};

/// The held join file for the run.
extern JoinLinesState JoinLines;

/// Drops what is held; the next LoadJoinLines reads the file again.
void ForgetJoinLines();
