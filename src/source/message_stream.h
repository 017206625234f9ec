// One message opened for reading: a file of a spool directory, or an article
// held whole in memory once a server has sent it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/dos_file.h"

class MessageStream {
 public:
  MessageStream() = default;
  MessageStream(MessageStream&& other) noexcept { *this = std::move(other); }
  MessageStream& operator=(MessageStream&& other) noexcept {
    // A view of the other's own bytes becomes a view of them here.
    const bool own = !other.held_.empty() && other.bytes_.data() == other.held_.data();
    file_ = std::move(other.file_);
    held_ = std::move(other.held_);
    bytes_ = own ? std::string_view(held_) : other.bytes_;
    at_ = other.at_;
    in_memory_ = other.in_memory_;
    other.Close();
    return *this;
  }

  /// A file opened by the door's file services; it becomes the stream's.
  void HoldFile(DosStream* file) {
    file_.reset(file);
    held_.clear();
    bytes_ = {};
    in_memory_ = false;
    at_ = 0;
  }
  /// A message held in memory by the stream.
  void HoldBytes(std::string bytes) {
    file_.reset();
    held_ = std::move(bytes);
    bytes_ = held_;
    in_memory_ = true;
    at_ = 0;
  }
  /// A message in memory that its source holds while the stream is read.
  void ViewBytes(std::string_view bytes) {
    file_.reset();
    held_.clear();
    bytes_ = bytes;
    in_memory_ = true;
    at_ = 0;
  }
  void Close() {
    file_.reset();
    held_.clear();
    bytes_ = {};
    in_memory_ = false;
  }
  bool IsOpen() const { return in_memory_ || file_ != nullptr; }

  /// Up to size bytes; fewer only at the end (or after a failed read).
  std::size_t Read(void* into, std::size_t size) {
    if (!in_memory_) return file_ == nullptr ? 0 : DosRead(file_.get(), into, size);
    std::size_t n = bytes_.size() - at_ < size ? bytes_.size() - at_ : size;
    if (n > 0) bytes_.copy(static_cast<char*>(into), n, at_);
    at_ += n;
    return n;
  }
  /// True when a read failed (a memory stream never fails).
  bool Failed() const { return !in_memory_ && file_ != nullptr && DosError(file_.get()); }
  /// Back to the first byte; false when the file cannot go back.
  bool Rewind() {
    if (in_memory_) {
      at_ = 0;
      return true;
    }
    return file_ != nullptr && DosSeek(file_.get(), 0, kDosSeekSet) == 0;
  }
  /// The message's size when it is known without reading it: a file's is
  /// what its bytes add up to, counted as they are read.
  std::optional<uint64_t> KnownSize() const {
    if (in_memory_) return bytes_.size();
    return std::nullopt;
  }

 private:
  DosFile file_;
  std::string held_;
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool in_memory_ = false;
};
