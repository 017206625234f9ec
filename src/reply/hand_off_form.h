// The two forms of the hand-off, chosen once by HandOff=: Waffle's (the
// hand-off file as written, its text in plain ASCII) and the Unix one (the file
// rewritten for Unix news and mail programs, with a Message-ID of its own).
// Everything the forms do differently is here; the rest of the hand-off is
// the same for both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "reply/reply_target.h"

/// What makes the hand-off file ready for the program, or why it is not run.
enum class HandOffReadiness {
  kReady,
  kKept,    // not run; kept for the sysop, for the reason given
  kRefused  // not run, without a word: the importers refuse such a reply already
};

class HandOffForm {
 public:
  virtual ~HandOffForm() = default;
  /// A byte of a reply's text as the hand-off file carries it.
  virtual uint8_t CarriedByte(uint8_t byte) const = 0;
  /// Readies the written hand-off file for the program; refusal says why when it is kept.
  virtual HandOffReadiness Ready(ReplyTarget target, std::string_view address, std::string_view message_id,
                                 std::string& refusal) const = 0;
  /// The Message-ID the log gives a reply the program took; none when the form carries none.
  virtual std::optional<std::string> TakenId() const = 0;
  /// True when the program's exit code says the news server has the reply already.
  virtual bool SaysAlreadyPosted(ReplyTarget target, int16_t code) const = 0;
  /// True when whoever takes the reply tells a second copy apart (a news
  /// server by the Message-ID), so that one cut off may be handed over again.
  virtual bool CopiesToldApart(ReplyTarget target) const = 0;
};

/// The form HandOff= chose; the one place the choice is read.
const HandOffForm& ChosenHandOffForm();

/// IBM PC characters as the chosen form carries them: plain ASCII in Waffle's.
uint8_t TranslateIbmChar(uint8_t byte);
