// DOS find-first / find-next over plain files, with DOS wildcard patterns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

/// True when a DOS wildcard pattern matches a file name, case ignored:
/// "*.*" matches every name, "*." names without an extension, "JOE.*" JOE and
/// JOE.anything, "?" one character. The name's extension starts at its first dot.
bool DosWildcardMatch(std::string_view pattern, std::string_view name);

/// True when a directory entry counts as a plain file for a search:
/// not a directory, not hidden (a name beginning with "."), not a device.
bool DosIsPlainFile(std::string_view name, bool is_directory, bool is_regular);

struct DosDirectory;

/// One directory search. The pattern is a DOS path whose last component may hold
/// wildcards ("C:\\DIR\\*.*", "dir/JOE.*"); the directory part is resolved
/// without regard to letter case.
class DosFind {
 public:
  DosFind();
  ~DosFind();
  DosFind(const DosFind&) = delete;
  DosFind& operator=(const DosFind&) = delete;

  /// Starts the search; false when no plain file matches (or no such directory).
  bool First(std::string_view pattern);
  /// The same search of a directory already open (DosOpenDirectory), from its
  /// first entry, for a wildcard with no directory part; no open of the
  /// directory by its path. The handle stays its holder's, who keeps it open
  /// while the search runs and makes one search of it at a time.
  bool First(DosDirectory* directory, std::string_view wildcard);
  /// The next match; false when there are no more.
  bool Next();
  /// Name of the current match, as stored on disk.
  const std::string& Name() const;
  /// Size in bytes of the current match.
  int64_t Size() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
