// The area scan: the new messages of every area, in order, within the limits.
#pragma once

#include <string>
#include <string_view>

/// Scans every area of the scan list and hands each new message to the packet writer.
void ScanAreas();

/// Finds, orders and packs the new messages of the current area (Session.Area).
void FindAreaMessages();

/// The number of an email file's name: the text after its first dot.
std::string EmailNumber(std::string_view file_name);

/// What the area scan keeps during a run.
struct AreaScanState {
  /// Areas that gave the download at least one message.
  int PackedAreas = 0;
  /// Why the current area's source could not be read; empty when it could.
  std::string SourceFailure;
};

/// The area scan's state for the run.
extern AreaScanState AreaScan;

/// Areas (email included) that gave the last scan at least one message.
int PackedAreaCount();
