// Waffle's forums files, one area line at a time.
#pragma once

#include "base/fixed_text.h"

struct DosStream;

/// What one area line of a forums file delivers.
struct ForumEntry {
  /// First token of the area line.
  FixedText<128> AreaName;
  /// The area's message directory, "/" separated. Wide enough for a base
  /// directory and an area name of a full line each, so no directory is cut.
  FixedText<256> Directory;
  /// QWK conference name; empty leaves the area out of packets.
  FixedText<11> QwkName;
};

/// Reads up to and including the next area line; 1 when an area was delivered,
/// 0 at the end of the file.
int ReadForumEntry(DosStream* file, ForumEntry& entry);

/// Forgets the base directory of earlier FORUM and DEFAULT lines.
void ResetForumReader();
