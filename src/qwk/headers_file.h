// Threads in the packet: the header's ReferenceNumber, and HEADERS.DAT, the
// INI-style file beside MESSAGES.DAT with what a 128-byte header cannot hold
// (Message-ID, In-Reply-To, References, the full Subject and From). One
// section a message part, named by the byte offset of its header in
// MESSAGES.DAT in hexadecimal ("[80]" for the first). Readers that do not
// know the file ignore it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

/// Reads the threading lines of the message being packed from its text (as
/// the packet will hold it) and fills the header's ReferenceNumber with the
/// number of its parent when the parent was packed before it in this area;
/// the headers of messages packed before it that answer it get its number.
void NoteMessageThread(uint8_t* header, std::string_view text);
/// Notes a part of the message being packed whose header is this record of
/// MESSAGES.DAT: its HEADERS.DAT section (with HeadersFile=Yes), and its
/// header as one to patch when the parent comes later.
void NotePartHeader(float header_record);
/// Appends the sections held so far to HEADERS.DAT (held open after the first).
void FlushHeadersFile();
/// Closes HEADERS.DAT at the end of the scan; a failed last write ends the run.
void CloseHeadersFile();
