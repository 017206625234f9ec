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

/// What the reader carries from one line, and one forums file, to the next.
/// Assigning a fresh value forgets the base directory of earlier FORUM and
/// DEFAULT lines.
struct ForumReaderState {
  /// Set by every "/dir=" of a FORUM or DEFAULT line, for all forums files of a run.
  FixedText<128> ForumBaseDir;
};

/// The forum reader's state for the run.
extern ForumReaderState ForumReader;
