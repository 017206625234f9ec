// The command line Waffle starts the door with.
#pragma once

#include <cstdint>
#include <string_view>

/// Fills DoorSession, at its start values (a fresh DoorSession, as ResetDoor
/// gives), from the arguments after the program name. Ends the run
/// for /? (help screen, exit code 0) and when no user id is given (Fatal).
void ParseCommandLine(int argc, const char* const* argv);

/// Fills DoorSession from the arguments as ParseCommandLine does, without
/// checking the user id or the node suffix (the board check reports those).
/// Whether the user id and the node suffix fitted what the door keeps of them.
struct SwitchesRead {
  bool user_id_whole = true;
  bool node_whole = true;
};

/// What the arguments gave, as SwitchesRead says.
SwitchesRead ReadSwitches(int argc, const char* const* argv);

/// `tessary --help`: how to start the door, its switches, environment and
/// settings, on the standard output.
void ShowUsage();

/// `tessary --version`: the version on the standard output.
void ShowVersion();

/// Reads a decimal number as the door does: blanks, a sign, digits; none gives 0.
/// Values beyond 16 bits are held at the nearest end of the range.
int16_t ReadNumber(const char* text);

/// True when a user id can name a directory under the user directory: no path
/// separators, no drive colon, no control characters, not beginning with a dot.
bool IsSafeUserId(std::string_view id);

/// True when a node suffix can end a work directory's name: no path separators,
/// no drive colon, no dots, no control characters.
bool IsSafeNodeSuffix(std::string_view suffix);
