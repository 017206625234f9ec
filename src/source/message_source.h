// Where an area's messages come from. The area scan lists an area through
// its source and the packet writer opens each message through it; nothing
// else knows which kind of source an area has. Two kinds exist: a spool
// directory of message files (every forum area by default, and email) and a
// news server read over NNTP (the areas the forums files give to it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/scan_record.h"
#include "source/message_stream.h"

/// What an area's listing hands its messages to, in the order the source
/// gives them; the scan orders them by number itself.
class MessageSink {
 public:
  /// One message by the name its source gives it (a message file's name, an
  /// article's number). False stops the listing: the sink has no room.
  virtual bool Take(std::string_view name) = 0;

 protected:
  ~MessageSink() = default;
};

enum class ListOutcome {
  kListed,
  /// The sink stopped the listing.
  kStopped,
  /// The source could not be read; FailureText says why.
  kFailed,
};

enum class FetchOutcome {
  kReady,
  /// The message is gone since it was listed: it is passed over.
  kGone,
  /// The source failed: the area's packing ends here.
  kFailed,
};

class MessageSource {
 public:
  virtual ~MessageSource() = default;
  /// Every message of the area that can be new for the pointer: a spool
  /// gives every message file it holds, a server those numbered from the
  /// pointer on. Email gives every email file of the caller.
  virtual ListOutcome List(const ScanRecord& area, int32_t pointer, MessageSink& sink) = 0;
  /// How many messages Fetch would be given at once: 0 when the source has
  /// nothing to make ready (a file is opened when it is read).
  virtual std::size_t FetchAhead() const = 0;
  /// Makes the next messages of the area ready before they are packed, the
  /// first of names ahead of the others (a server is asked for several at
  /// once); how it went for names[0].
  virtual FetchOutcome Fetch(const ScanRecord& area, const std::string_view* names, std::size_t count) = 0;
  /// Opens a message as a byte stream; false when it cannot be opened.
  virtual bool Open(const ScanRecord& area, std::string_view name, MessageStream& stream) = 0;
  /// Where the message is, as the log names it, made in place (the string
  /// of one message serves the next).
  virtual void Place(const ScanRecord& area, std::string_view name, std::string& place) = 0;
  /// The area is done: what was held for it can go.
  virtual void EndArea() = 0;
  /// Why the last listing or fetch failed, for the caller and the log.
  virtual std::string FailureText() const = 0;
};

/// The source an area's messages come from.
MessageSource& SourceOf(const ScanRecord& area);

/// Closes what the sources hold open (the spool's directory, a server's
/// connection), as the scan ends.
void CloseMessageSources();
