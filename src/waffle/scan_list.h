// The scan list: every area the door offers, numbered, with the caller's pointers.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

/// Writes TESSARY.SCN: the email area, then every forum area with a QWK name;
/// leaves the highest area number in Session.AreaCount.
void BuildScanList();

/// True when the caller takes part in the area; places the join file's pointer
/// into Session.Area.LastRead when the join file has the area.
bool LookupJoin(std::string_view area_name);

/// What the scan list keeps during a run.
struct ScanListState {
  /// The selection file's area names, folded; read once, on the first lookup.
  bool SelectionLoaded = false;
  std::unordered_set<std::string> Selection;
};

/// The scan list's state for the run.
extern ScanListState ScanList;
