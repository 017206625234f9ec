// Starting the door from the drop file a board writes for its doors: DOOR32.SYS
// (--door32 PATH) or the 52-line DOOR.SYS (--doorsys PATH). The file names the
// caller, the line and the time left in place of /U, /P, /B, /T and /N.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class DropFileKind { kNone, kDoor32, kDoorSys };

/// What a drop file says about the call.
struct DropFileCall {
  /// 0 for a local caller, else the COM port the line is.
  int16_t Port = 0;
  /// The line of COM1 as the FOSSIL setting would name it ("telnet:3",
  /// "fd:5", "/dev/ttyS0"); empty when the FOSSIL setting names it (DOOR.SYS).
  std::string Line;
  int16_t Bps = 0;
  int16_t Minutes = 0;
  std::string Node;
  std::string RealName;
  std::string Alias;
  /// The line numbers the two names came from.
  int RealNameLine = 0, AliasLine = 0;
};

/// A fault found in a drop file: the line it is on (0 for the file as a whole)
/// and what was wrong.
struct DropFileFault {
  int Line = 0;
  std::string What;
};

/// Reads a drop file's lines (line ends taken off) into call; the first fault
/// found, with Line 0 and an empty What when there is none.
DropFileFault ParseDropFile(DropFileKind kind, const std::vector<std::string>& lines, DropFileCall& call);

/// What the command line and the drop file gave for this run.
struct DropFileState {
  DropFileKind Kind = DropFileKind::kNone;
  std::string Path;
  /// A --door32 or --doorsys without a path behind it.
  std::string Missing;
  DropFileCall Call;
};

/// The drop file's state for the run.
extern DropFileState DropFile;

/// Takes "--door32 PATH", "--doorsys PATH" (or "--door32=PATH") at argv[i];
/// moves i past what it took. False when argv[i] is neither.
bool TakeDropFileArgument(int argc, const char* const* argv, int& i);

/// Reads the drop file given into DoorSession (the caller's real name, port,
/// line speed, minutes and node) and names the caller's line; the fault line
/// ("Drop file PATH line N: what") or empty, with the error number that goes
/// with it.
std::string ReadDropFile(int& error_number);

/// Sets the user id from the drop file read (the alias line, or the real name
/// line when DropFileUser says Name); the fault line when that line cannot be
/// a user id, else empty.
std::string PickDropFileUser();

/// With a drop file given: reads it into DoorSession (the caller's real name,
/// port, line speed, minutes and node) and names the caller's line; a drop file
/// that is missing, short or holds a value the door cannot use ends the run
/// through Fatal, naming the file, the line and the fault.
void TakeDropFile();

/// With a drop file given: the user id from the alias line, or from the real
/// name line when DropFileUser says Name; one that cannot name a user
/// directory ends the run through Fatal. Called once the configuration file is read.
void ChooseDropFileUser();
