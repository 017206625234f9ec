// What the packet writer's files share: their paths, the header buffer, the
// checked writes that keep a disk-full run from passing for a complete packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/ascii_case.h"
#include "platform/dos_file.h"


/// The TMsgs work directory, "/" and the name.
std::string PacketPath(std::string_view name);
/// The packet's messages, and the file whose absence says the packer took them.
constexpr char kMessagesFile[] = "MESSAGES.DAT";
/// The path of MESSAGES.DAT.
std::string MessagesPath();

/// Opens a file the packet writer makes new in the work directory in this run
/// and writes alone (an index file, HEADERS.DAT), under its exact name,
/// relative to the work directory, which is held open from the first such
/// file on; no share lock (docs/design.md, "Files"). nullptr when it does
/// not open.
DosStream* OpenOwnPacketFile(std::string_view name, std::string_view mode);

/// MESSAGES.DAT's stream buffer: the file is written in large pieces (readers
/// only ever see the whole file). A write of half of it or more into the
/// stream goes straight to the file when the stream holds nothing.
constexpr std::size_t kPacketBuffer = 256 * 1024;

/// The 128-byte header buffer; obtained on first use (fatal when the heap is empty).
uint8_t* QwkHeaderBuffer();

/// Ends the run with "Error writing" and the path: a packet file's write failed.
[[noreturn]] void FailWriting(std::string_view path);
/// Writes all bytes or ends the run with "Error writing" and the path.
void WriteOrFail(DosStream* stream, const void* bytes, std::size_t size, std::string_view path);
/// Closes the owner's stream (the owner is empty after); a failed last flush
/// ends the run like a failed write.
void CloseOrFail(DosFile& stream, std::string_view path);

/// Writes the current area's index records held so far into its index file.
void FlushIndexRecords();

/// The leading decimal digits of a text as a number (0 without any).
long LeadingNumber(std::string_view text);
