// Importing a QWK reply packet.
#pragma once

#include <string_view>

struct BoardIdBlock;
struct QwkHeader;

/// Imports every reply of the unpacked reply messages file in the TMsgs directory,
/// keeps for the sysop what an unknown area stops, then clears the work directories.
void ImportReplyMessages();
/// The decimal number at the start of a header's field (its bytes as the
/// record holds them) after leading blanks; -1 when none.
long ReadHeaderNumber(std::string_view field);
/// The number of the area a reply is for, from the field a reply carries it
/// in (qwk_header::kReplyArea); -1 when none.
long ReplyArea(const QwkHeader& header);
/// True when the id that the packet's first block names is this board's
/// BBSid, letter case ignored.
bool PacketIsForThisBoard(const BoardIdBlock& block);
/// Empties the TComp and TMsgs work directories by removing and making them again.
void ClearWorkDirs();
/// The end of an upload's import: when some of it was neither handed over nor
/// kept, the caller and the log are told and a remote caller's received file
/// is kept whole for the sysop; then the work directories are cleared.
void FinishUpload();
/// Rewinds the scan list and reads records until one has the number; the match
/// is left in Session.Area. False when no area has it.
bool FindArea(long number);
