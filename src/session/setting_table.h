// The configuration file's settings, one row each. Reading a line, what
// `--check` says of a value, the /D lines and the README's settings table all
// come from these rows: a new setting is a new row and nothing else.
#pragma once

#include <span>
#include <string_view>

#include "base/door_session.h"

/// How a setting's value is read, and so what `--check` takes.
enum class SettingForm {
  kText,    // taken as written, blanks included (names, paths)
  kTrimmed,  // text with the blanks around it dropped (a domain)
  kNumber,  // a decimal number (a message count)
  kCount,   // digits only: seconds or kilobytes
  kWord,    // one of the row's words, without regard to letter case
};

struct SettingRow {
  /// As written before the "=" (compared without regard to letter case).
  std::string_view Name;
  SettingForm Form;
  /// kWord: the words the door takes, separated by blanks.
  std::string_view Words;
  /// Stores the value (the text after the "=", newline taken off) in the session.
  void (*Take)(DoorSession& session, std::string_view value);
  /// Its place among the 23 lines that /D logs (1 is the first), 0 when /D does
  /// not log it; Shown gives the line.
  int DebugLine;
  std::string_view (*Shown)(const DoorSession& session);
  /// The value a board without the line runs with, as a sysop writes it.
  std::string_view Default;
  /// One line on what it does.
  std::string_view Help;
};

/// Every setting, in the order a line's key is tested against them.
std::span<const SettingRow> SettingTable();

/// The row named (without regard to letter case), or nullptr.
const SettingRow* FindSetting(std::string_view name);

/// A message count as the door reads it: the plain decimal form only.
float ReadSettingNumber(std::string_view value);

/// A count of seconds or kilobytes: digits only, held at 2097152; anything
/// else gives the fallback.
int32_t ReadSettingCount(std::string_view value, int32_t fallback);

/// True when the value, blanks and a carriage return around it taken off, is
/// the word (without regard to letter case).
bool SettingIs(std::string_view value, std::string_view word);
