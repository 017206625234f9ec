// Receiving and unpacking the caller's replies.
#pragma once

/// The menu's U: receive, recognise and import.
void UploadReplies();
/// 0 when a reply file of a known kind is in the TComp directory (PacketMode says which).
int ReceiveReplies();
/// 0 when the reply is ready in the TMsgs directory.
int UnpackReplies();
