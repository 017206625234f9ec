// What the packet writer keeps from one message and one area to the next
// during a run. A run starts from a fresh value (the door's reset assigns
// PacketWriterState{}), which closes and frees whatever the last one held.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/article_headers.h"
#include "platform/dos_file.h"
#include "platform/dos_heap.h"
#include "qwk/message_text.h"

/// What the writer knows of the threads of the area being packed.
struct PacketThreads {
  /// The area the IDs below belong to.
  uint16_t Area = 0;
  /// The Message-IDs packed in that area, and each one's message number.
  std::unordered_map<std::string, std::string> Packed;
  /// The message being packed: its threading lines, the ID it answers, and
  /// whether that parent may still come later in the area.
  ArticleHeaders Current;
  std::string Parent;
  bool ParentAwaited = false;
  /// The header records of the parts of messages whose parent has not been
  /// packed yet, by the parent's Message-ID: patched when it comes.
  std::unordered_map<std::string, std::vector<float>> Awaiting;
  /// HEADERS.DAT sections not written yet.
  std::string HeldSections;
};

struct PacketWriterState {
  /// StartPacket has not run yet: the next call writes the packet's head.
  bool FirstCall = true;
  /// The number of the last 128-byte record written to MESSAGES.DAT.
  float PacketRecordNumber = 0;
  /// The QWK header being built, from the door's heap on first use.
  DosBlock<uint8_t[]> HeaderBuffer;
  /// The current area's index records, written to its file in one piece when
  /// the area ends, and that area's number.
  std::vector<uint8_t> HeldIndexRecords;
  uint16_t HeldIndexArea = 0;
  /// CONTROL.DAT, held open from the first area's lines to the last's, so
  /// that an area's two lines cost one write, not an open and a close.
  DosFile ControlFile;
  /// HEADERS.DAT, held open in the same way.
  DosFile HeadersFile;
  /// PERSONAL.NDX's records not written yet.
  std::vector<uint8_t> HeldPersonalRecords;
  /// The message file being packed: its header is scanned, then its text copied.
  MessageText CurrentText;
  /// A message file read for its code page 437 form (text and rnews downloads).
  MessageText ConvertedText;
  /// Threads of the area being packed, and HEADERS.DAT's sections.
  PacketThreads Threads;
  /// The caller's receipts went into the packet.
  bool ReceiptPacked = false;
  /// The work directory the packet is made in, held open from the first
  /// area's index file (or HEADERS.DAT) on, so that they are opened relative
  /// to it.
  DosDirectoryHandle WorkDirectory;
};

/// The packet writer's state for the run.
extern PacketWriterState PacketWriter;
