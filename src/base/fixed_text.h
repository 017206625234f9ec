// A zero-terminated text of fixed capacity, as the door's records hold them.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

/// Holds at most N - 1 characters; longer texts are cut at capacity.
template <std::size_t N>
class FixedText {
 public:
  static constexpr std::size_t kCapacity = N;

  FixedText() = default;
  FixedText(std::string_view text) { Set(text); }  // NOLINT: texts convert as they would in C
  FixedText& operator=(std::string_view text) {
    Set(text);
    return *this;
  }

  void Set(std::string_view text) {
    std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    // An empty view may carry no pointer at all, which memmove must not be given.
    if (n != 0) std::memmove(text_, text.data(), n);
    text_[n] = '\0';
  }
  void Append(std::string_view text) {
    std::size_t have = size();
    std::size_t room = N - 1 - have;
    std::size_t n = text.size() < room ? text.size() : room;
    if (n != 0) std::memmove(text_ + have, text.data(), n);
    text_[have + n] = '\0';
  }
  void Clear() { text_[0] = '\0'; }

  const char* c_str() const { return text_; }
  char* data() { return text_; }
  std::string_view view() const { return std::string_view(text_, size()); }
  operator std::string_view() const { return view(); }  // NOLINT
  std::size_t size() const { return strnlen(text_, N); }
  bool empty() const { return text_[0] == '\0'; }
  bool operator==(std::string_view other) const { return view() == other; }

 private:
  char text_[N] = {};
};
