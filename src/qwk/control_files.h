// The packet's CONTROL.DAT, DOOR.ID, producer record and bulletins.
#pragma once

/// Writes CONTROL.DAT's head, DOOR.ID and the producer record (first call only).
void StartPacket();
/// Appends the current area's two lines to CONTROL.DAT.
void AddControlArea();
/// Closes CONTROL.DAT when the area lines left it open (after the scan).
void CloseControlFile();
/// After the last area: the bulletin names and the bulletin files.
void AddBulletins();
