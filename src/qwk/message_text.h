// A Waffle message file read as DOS text (CR LF reads as LF, Ctrl-Z ends it)
// through one buffer of its own, in pieces of at most 64 KiB, so that what is
// read is still in the processor's cache when it is copied on. The first
// piece serves both the header scan and the start of the copy of the text: a
// file is read from disk once unless its header runs past that piece.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_file.h"
#include "source/message_stream.h"

struct MessageText {
  /// Where the message is, as the log names it, and its name in its area.
  std::string path;
  std::string name;
  /// A file outside the areas (the caller's receipts), opened by its path.
  bool outside_areas = false;
  MessageStream stream;
  std::vector<uint8_t> bytes;
  std::size_t pos = 0, len = 0;
  /// For the line feed, the carriage return and Ctrl-Z: where the next one is
  /// in bytes (from pos on), or a point before which there is none, or
  /// kUnknown; forgotten whenever the bytes or pos start over.
  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  static constexpr uint8_t kStops[3] = {'\n', '\r', 0x1A};
  static constexpr std::size_t kStopReach = 2048;
  std::size_t next_stop[3] = {kUnknown, kUnknown, kUnknown};
  void ForgetStops() { next_stop[0] = next_stop[1] = next_stop[2] = kUnknown; }
  /// bytes hold the whole file from its first byte.
  bool whole = false;
  /// bytes hold the file's first piece, and the stream stands behind it.
  bool first_piece = false;
  /// Ctrl-Z or the end of the file was read.
  bool at_end = false;
  /// the stream has nothing more to give.
  bool drained = false;

  /// How many bytes from the current one (at most max) need no translation:
  /// none is a carriage return, a line feed or Ctrl-Z. They are at RunStart.
  std::size_t PlainRun(std::size_t max) {
    if (at_end || (pos == len && !Refill())) return 0;
    // Each kind of stop is searched for from where its last one was found,
    // at least kStopReach bytes on (the runs of a few short lines: a stop the
    // text never holds, a news spool's carriage return, is looked for once
    // for them all) but not to the buffer's end, which for one short run
    // would be a pass over the whole buffer.
    const std::size_t limit = len - pos < max ? len : pos + max;
    const std::size_t reach = len - pos < kStopReach ? len : std::max(limit, pos + kStopReach);
    std::size_t stop = limit;
    for (std::size_t& next : next_stop) {
      const uint8_t kind = kStops[&next - next_stop];
      if (next == kUnknown || next < pos || (next == pos && bytes[pos] != kind)) {
        const void* at = std::memchr(bytes.data() + pos, kind, reach - pos);
        next = at == nullptr ? reach : static_cast<std::size_t>(static_cast<const uint8_t*>(at) - bytes.data());
      }
      if (next < stop) stop = next;
    }
    return stop - pos;
  }
  const uint8_t* RunStart() const { return bytes.data() + pos; }
  /// Steps over n bytes of a plain run.
  void Skip(std::size_t n) { pos += n; }

  /// The next character, or -1 at the end of the text.
  int Next() {
    if (at_end) return -1;
    int c = Raw();
    if (c < 0 || c == 0x1A) {
      at_end = true;
      return -1;
    }
    if (c == '\r' && Peek() == '\n') {
      ++pos;
      return '\n';
    }
    return c;
  }

 private:
  int Raw() {
    if (pos == len && !Refill()) return -1;
    return bytes[pos++];
  }
  int Peek() {
    if (pos == len && !Refill()) return -1;
    return bytes[pos];
  }

 public:
  /// Reads the next piece of the file; false when there is none.
  bool Refill();
};

/// Opens a message of the current area (Session.Area) through its source for
/// reading; ends the run with "! Can't read" and its place when it cannot be
/// opened. The place is left in place.
void OpenAreaMessage(std::string_view name, MessageStream& stream, std::string& place);

/// Opens a message of the current area and reads its first piece; ends the
/// run with "! Can't read" when it cannot be opened.
void OpenMessageText(MessageText& text, std::string_view name);
/// The same for a file outside the areas, by its path.
void OpenFileText(MessageText& text, const std::string& path);
/// Back to the first character: from memory while the first piece is held,
/// else by opening the message again.
void RewindMessageText(MessageText& text);
/// Closes the file (the bytes held stay usable when they are the whole file).
/// Keep says when the first piece is still held: the file stays open for the
/// rewind that goes on from there.
void CloseMessageText(MessageText& text, bool keep_first_piece = false);
/// Reads a line as fgets does: at most size - 1 characters, through its "\n".
std::size_t ReadTextLine(MessageText& text, char* line, std::size_t size);

/// The message being packed: the header scan leaves it here for the text copy.
MessageText& CurrentMessageText();
