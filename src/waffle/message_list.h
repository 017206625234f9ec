// The new messages of the area being scanned, in packing order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/dos_heap.h"

/// One new message file of the current area.
struct MessageEntry {
  /// The name read as a real number: the order key.
  double Key;
  /// How many entries were found before this one in the area.
  uint32_t Order;
  /// The message's name: the file name, or for email the number after the dot.
  /// Ten characters, so that any name packed fits the area's pointer.
  char Name[11];
};

/// The most characters a message name may have.
constexpr std::size_t kMessageNameLimit = sizeof(MessageEntry::Name) - 1;

/// A name read as a real number: leading white space, sign, digits, a decimal
/// point and an exponent; 0 when it does not start with a number.
double MessageKey(std::string_view name);

/// A name read as a signed 32-bit decimal number: leading white space, sign and
/// digits up to the first other character; 0 without digits. Numbers beyond the
/// range stop at its ends.
int32_t MessageNumber(std::string_view name);

/// Adds an entry; false (and nothing added) when the heap has no room for it.
bool InsertByNumber(std::string_view name);

/// Puts the entries in packing order: ascending key, and among equal keys the
/// one found later first.
void SortMessageList();

/// Number of entries in the list.
std::size_t MessageCount();

/// The entry at a position of the sorted list.
const MessageEntry& MessageAt(std::size_t position);

/// Entries come from the door's heap in blocks.
struct MessageBlock {
  DosBlock<MessageEntry[]> Entries;
  std::size_t Capacity = 0;
  std::size_t Used = 0;
};

/// The list of the area being scanned.
struct MessageListState {
  std::vector<MessageBlock> Blocks;
  /// The entries in packing order, once sorted.
  std::vector<MessageEntry*> Sorted;
  /// Entries added since the list was last emptied.
  std::size_t Count = 0;
};

/// The message list for the run; assigning a fresh value gives its memory back.
extern MessageListState MessageList;

/// Empties the list and gives its memory back.
void ClearMessageList();
