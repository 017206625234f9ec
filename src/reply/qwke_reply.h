// QWKE lines at the head of a reply's text: readers that write them give the
// full recipient and subject there, beyond the header's 25 characters.
#pragma once

#include <cstddef>
#include <string>

struct DosStream;

struct QwkeReply {
  /// The values of the "To:" and "Subject:" lines; empty when there is none.
  std::string to, subject;
  /// Bytes at the head of the text that the lines (and the empty line after
  /// them) take, to be left out of the text handed over.
  std::size_t drop = 0;
};

/// With LongHeaders=Yes, reads the QWKE lines from the head of the reply text
/// that starts at the stream's position (blocks as the header's BlockCount
/// counts them) and puts the position back. "From:" lines are read over and
/// left out: a reply goes out from the caller, whatever its text says.
QwkeReply ReadQwkeReply(DosStream* messages, long blocks);
