#include "waffle/message_list.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/dos_heap.h"

namespace {

// Entries come from the door's heap in blocks that double up to a ceiling, so
// that a spool of a million files costs a few hundred allocations, and the heap
// running out stops the list at the entry that did not fit.
constexpr std::size_t kFirstBlock = 16;
constexpr std::size_t kLargestBlock = 16384;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

MessageEntry* NewEntry() {
  std::vector<MessageBlock>& blocks = MessageList.Blocks;
  if (blocks.empty() || blocks.back().Used == blocks.back().Capacity) {
    std::size_t capacity = blocks.empty() ? kFirstBlock : std::min(blocks.back().Capacity * 2, kLargestBlock);
    DosBlock<MessageEntry[]> memory(static_cast<MessageEntry*>(DosAlloc(capacity * sizeof(MessageEntry))));
    if (memory == nullptr) return nullptr;
    blocks.push_back(MessageBlock{std::move(memory), capacity, 0});
  }
  MessageBlock& block = blocks.back();
  return &block.Entries[block.Used++];
}

}  // namespace

MessageListState MessageList;

double MessageKey(std::string_view name) {
  std::size_t i = 0;
  while (i < name.size() && IsSpace(name[i])) ++i;
  bool negative = false;
  if (i < name.size() && (name[i] == '+' || name[i] == '-')) negative = name[i++] == '-';
  // Only decimal numbers count: no hexadecimal, infinity or not-a-number spellings.
  bool starts = i < name.size() && (IsDigit(name[i]) || (name[i] == '.' && i + 1 < name.size() && IsDigit(name[i + 1])));
  if (!starts) return 0;
  double value = 0;
  const char* first = name.data() + i;
  const char* last = name.data() + name.size();
  auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    // Too large or too small for a double: what the C library makes of it.
    std::string text(first, end);
    value = std::strtod(text.c_str(), nullptr);
  } else if (error != std::errc()) {
    value = 0;
  }
  return negative ? -value : value;
}

int32_t MessageNumber(std::string_view name) {
  std::size_t i = 0;
  while (i < name.size() && IsSpace(name[i])) ++i;
  bool negative = false;
  if (i < name.size() && (name[i] == '+' || name[i] == '-')) negative = name[i++] == '-';
  int64_t value = 0;
  for (; i < name.size() && IsDigit(name[i]); ++i) {
    value = value * 10 + (name[i] - '0');
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) value = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

bool InsertByNumber(std::string_view name) {
  MessageEntry* entry = NewEntry();
  if (entry == nullptr) return false;
  entry->Key = MessageKey(name);
  entry->Order = static_cast<uint32_t>(MessageList.Count++);
  std::size_t n = std::min(name.size(), kMessageNameLimit);
  std::memcpy(entry->Name, name.data(), n);
  entry->Name[n] = '\0';
  return true;
}

void SortMessageList() {
  std::vector<MessageEntry*>& sorted = MessageList.Sorted;
  sorted.clear();
  sorted.reserve(MessageList.Count);
  for (const MessageBlock& block : MessageList.Blocks) {
    for (std::size_t i = 0; i < block.Used; ++i) sorted.push_back(&block.Entries[i]);
  }
  // The same order as inserting each entry in front of the first one whose key
  // is not smaller, in O(n log n).
  std::sort(sorted.begin(), sorted.end(), [](const MessageEntry* a, const MessageEntry* b) {
    if (a->Key != b->Key) return a->Key < b->Key;
    return a->Order > b->Order;
  });
}

std::size_t MessageCount() { return MessageList.Sorted.size(); }

const MessageEntry& MessageAt(std::size_t position) { return *MessageList.Sorted[position]; }

void ClearMessageList() { MessageList = MessageListState{}; }
