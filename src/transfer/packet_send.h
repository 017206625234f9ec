// Packing, confirming and sending the download.
#pragma once

/// Packs the download into the TComp directory; returns only when the packer ran.
void CompressPacket();
/// Shows size and time and asks the caller; 1 to send, 0 not to.
int ConfirmDownload();
/// Sends (remote) or holds (local) the compressed file; 0 success, 1 failure.
int SendPacket();
