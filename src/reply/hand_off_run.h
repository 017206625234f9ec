// Running Waffle's news or mail program on the written hand-off file.
#pragma once

#include <cstdint>
#include <string_view>

#include "reply/reply_target.h"

/// What became of one hand-off.
enum class HandOffResult {
  kTaken,          // the program took the reply
  kAlreadyPosted,  // the news server has an article with its Message-ID already
  kNotTaken,       // refused; kept for the sysop, or left in the upload (counted)
};
/// The exit code by which the news program says that the server already has
/// the article's Message-ID (the shipped rnews wrapper gives it for INN's
/// "435 Duplicate"); only the Unix form, which carries the Message-ID, asks.
constexpr int16_t kAlreadyPostedCode = 100;
/// Runs the news or mail program on the hand-off file; message_id is the
/// Message-ID the Unix form gives the reply.
HandOffResult HandOffReply(ReplyTarget target, std::string_view address, std::string_view message_id);
