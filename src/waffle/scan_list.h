// The scan list: every area the door offers, numbered, with the caller's pointers.
#pragma once

#include <string_view>

/// Writes TESSARY.SCN: the email area, then every forum area with a QWK name;
/// leaves the highest area number in Session.AreaCount.
void BuildScanList();

/// True when the caller takes part in the area; places the join file's pointer
/// into Session.Area.LastRead when the join file has the area.
bool LookupJoin(std::string_view area_name);

/// Back to the start state.
void ResetScanList();
