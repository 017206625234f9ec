// Receiving and unpacking the caller's replies.
#pragma once

/// The menu's U: receive, recognise and import.
void UploadReplies();
/// What ReceiveReplies and UnpackReplies return.
constexpr int kReplyReady = 0, kNoReply = 1;

/// kReplyReady when a reply file of a known kind is in the TComp directory
/// (PacketMode says which); kNoReply after saying why not.
int ReceiveReplies();
/// kReplyReady when the reply is ready in the TMsgs directory.
int UnpackReplies();

/// Unpacks the received .REP packet and hands every reply over to news or mail.
void ImportQwkReplies();
/// Puts the received .TXT reply in place, asks whether it is email and hands it over.
void ImportTextReply();
