// News replies posted to the news server (NewsServer=) with POST, over one
// connection for the whole upload, in place of the news program.
#pragma once

#include <string_view>

#include "reply/hand_off_run.h"

/// True when news replies go to the news server.
bool NewsRepliesArePosted();

/// Posts the hand-off file's news reply, in the Unix form under the given
/// Message-ID: taken, already posted (the server has the Message-ID), or not
/// taken and kept for the sysop with the server's own words.
HandOffResult PostNewsReply(std::string_view message_id);
