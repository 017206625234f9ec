// The kinds of download a caller may choose, one row each. The menu, the area
// scan, the packer step and the send step read the chosen kind's row and
// nothing else, so a new kind is a row here and a writer.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "qwk/download_writer.h"

struct DownloadKind {
  /// The menu key that chooses it (Enter chooses the first row's).
  char Key;
  /// Its line among the menu's commands.
  const char* MenuLine;
  /// The log's line when the caller chooses it.
  const char* LogLine;
  /// Writes the messages into the TMsgs work directory; it names the file
  /// that the packer is given and that must be gone once the packer has run.
  DownloadWriter& (*Writer)();
  /// Follows the board id in the archive name the packer is given ("" lets
  /// the packer add its own).
  const char* ArchiveExtension;
  /// The extension of the archive the packer makes: a file in TComp with the
  /// board id and any row's extension is the packet that is sent.
  const char* PackedExtension;
};

/// Every kind, in the menu's order; PacketMode holds the chosen one's row.
std::span<const DownloadKind> DownloadKinds();

/// The row PacketMode names (the first row for a number that names none).
const DownloadKind& ChosenDownload();

/// True when the file name is that of an archive a kind's packer makes for the
/// board id (the board id and any row's packed extension, in any case).
bool IsPacketName(std::string_view name, std::string_view board_id);
