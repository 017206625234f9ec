/*
 * Turns the door's argument list into fields of the global Session and writes the help, usage and
 * version texts to the console. ParseCommandLine has ReadSwitches fill Session and DropFile, then
 * follows one of two paths: a drop file names the caller, or the user id from the switches is
 * checked. The node suffix is checked last on both paths. ReadSwitches only reports that a value
 * was too long; refusing it is left to ParseCommandLine.
 */
#include "session/command_line.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/activity_log.h"
#include "base/ascii_case.h"
#include "base/build_stamp.h"
#include "base/door_exit.h"
#include "base/door_session.h"
#include "base/version.h"
#include "platform/console.h"
#include "platform/dos_env.h"
#include "platform/dos_heap.h"
#include "session/drop_file.h"
#include "session/setting_table.h"

namespace {

constexpr char kHelpNotice[] = "Offline mail for Waffle: QWK and text downloads, reply upload";
// sizeof counts the terminating zero, hence the minus 1. Changing the notice's length stops the
// build until this number is changed too.
static_assert(sizeof kHelpNotice - 1 == 61, "the help screen's notice line is 61 characters");


// The buffer only has to hold the two formatted lines, and each is copied into the string before
// the buffer is used again. The switch list is appended directly, so the 256 bytes don't limit it.
void ShowHelpScreen() {
  char line[256];
  std::snprintf(line, sizeof line, "%s (Heap: %u)\n", kVersionText, DosHeapAvailable());
  std::string screen = line;
  screen += kHelpNotice;
  screen += "\n";
  std::snprintf(line, sizeof line, "Compiled at %s on %s.\n\n", kBuildTime, kBuildDate);
  screen += line;
  screen +=
      "tessary [REALNAME][/bBPS][/d][/l][/pPORT][/S[0|1|2|3][/tTIME]/uUSERID[/?]\n"
      "/A: Permit downloading of packets that will take longer than remaining time\n"
      "/B: Specify bps rate (/B2400) Defaults to 2400\n"
      "/D: Specify debug mode. Displays lots of junk.\n"
      "/L: Don't update lastread pointers (/L) Defaults to FALSE (update)\n"
      "/P: Specify port, 1 is COM1, etc. (/P2) Defaults to 0 (local)\n"
      "/R: Specify user's REAL NAME. (/RMY NAME) No default.\n"
      "/S: Specify alternate swapper (see docs under \"SWAPPING\")\n"
      "/T: Time remaining, or how much time user has, in mins (/T60) Defaults to 60\n"
      "/U: USERNAME: The user's id (/UJOES) Mandatory!\n"
      "/?: Display this help screen (/?) Defaults to FALSE\n"
      "REALNAME: The user's real name. Defaults to user name.\n"
      "\nSET TESSARY=CONFIGFILENAME Defaults to Tessary.Cfg\n";
  ConsoleWrite(screen);
}

// The empty id is tested first so that a forgotten /U gets the hint about /?; IsSafeUserId would
// refuse it too, but with the other message.
void CheckCommandLineUser(bool user_id_whole) {
  if (Session.UserId.empty()) Fatal("Specify username on command line! (Use /? for help).");
  // The user id names the caller's directory and the caller's email files; one
  // that could climb out of the user directory is refused.
  if (!user_id_whole || !IsSafeUserId(Session.UserId.view())) Fatal("Invalid username on command line!");
}

}  // namespace

void ShowUsage() {
  std::string text =
      "Usage: tessary [REALNAME] /UUSERID [/PPORT] [/BBPS|/BLOCAL] [/TMINUTES] [/NNODE] [/D] [/L] [/A] [/SMODE]\n"
      "       tessary --door32 PATH | --doorsys PATH [/D] [/L] [/A] [/SMODE]\n"
      "       tessary --check [the same switches]\n"
      "       tessary --help | --version | /?\n"
      "Offline mail for Waffle: a caller's new news, forum messages and email as a QWK\n"
      "packet, a text file or an rnews batch, and the caller's replies back in.\n"
      "\n"
      "Switches (- works as /, letters in any case):\n"
      "  /UUSERID   the caller's user id (required)\n"
      "  REALNAME   the caller's real name, the words that are no switch (default: the user id)\n"
      "  /PPORT     the caller's port, 1 is COM1 (default 0: a local caller)\n"
      "  /BBPS      the line speed (default 9600); /BLOCAL: a local caller whatever /P says\n"
      "  /TMINUTES  the caller's minutes left (default 60)\n"
      "  /NNODE     the node: up to 3 characters added to the work directories' names\n"
      "  /D         debug lines in the log\n"
      "  /L         leave the caller's last-read pointers as they are\n"
      "  /A         allow a download that takes longer than the time left\n"
      "  /SMODE     how child programs are run (0 to 3)\n"
      "  --door32 PATH   start from the board's DOOR32.SYS, in place of /U, /P, /B, /T, /N and\n"
      "             REALNAME: the caller (the alias line is the user id, or with\n"
      "             DropFileUser=Name the real name line), the line (comm type 2: a telnet\n"
      "             caller's socket, which the door speaks telnet on), minutes left, node\n"
      "  --doorsys PATH  the same from a 52-line DOOR.SYS; FOSSIL names the line of its COMn:\n"
      "  --check    look the board over and print what would stop a caller; changes nothing\n"
      "\n"
      "Environment: TESSARY (the configuration file, default TESSARY.CFG), WAFFLE (Waffle's\n"
      "static file), FOSSIL (the lines of the ports, e.g. COM1=/dev/ttyS0 or, for a telnet\n"
      "caller's socket on descriptor 3, COM1=telnet:3), COMSPEC.\n"
      "\n"
      "Settings of the configuration file (Name=value, one a line):\n";
  // The settings come from the same table on each call, so a new row shows up here without a
  // change to this text.
  for (const SettingRow& row : SettingTable()) {
    char line[256];
    // Names and help texts are printed by length, so they need no terminating zero. A name shorter
    // than 14 characters is padded to keep the help column straight, and snprintf cuts the line at
    // 255 characters.
    std::snprintf(line, sizeof line, "  %-14.*s %.*s", static_cast<int>(row.Name.size()), row.Name.data(),
                  static_cast<int>(row.Help.size()), row.Help.data());
    text += line;
    if (!row.Default.empty()) text += " (default " + std::string(row.Default) + ")";
    text += "\n";
  }
  text += "\nSee tessary(1) and /usr/share/doc/tessary/README.md.\n";
  ConsoleWrite(text);
}

void ShowVersion() { ConsoleWrite(std::string(kVersionText) + "\n"); }

// A dot is refused only in front, which rules out "." and ".."; "joe.s" passes.
bool IsSafeUserId(std::string_view id) {
  if (id.empty() || id[0] == '.') return false;
  for (char c : id) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and accented
    // letters would be refused as control characters.
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

// An empty suffix passes, since a door without a node has none. Unlike in a user id, a dot is
// refused anywhere.
bool IsSafeNodeSuffix(std::string_view suffix) {
  for (char c : suffix) {
    if (c == '/' || c == '\\' || c == ':' || c == '.' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

// Reads leading digits and ignores what follows: "12x" gives 12, and text without digits gives 0.
// Values outside the 16-bit range are clamped, so "-40000" gives -32768.
int16_t ReadNumber(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    // Further digits are skipped once the value reaches 100000, so it stays below 1000000 and
    // cannot overflow a long. "1234567" stops at 123456, still large enough to be clamped to
    // 32767.
    if (value < 100000) value = value * 10 + (*text - '0');
  }
  if (negative) value = -value;
  if (value > 32767) value = 32767;
  if (value < -32768) value = -32768;
  return static_cast<int16_t>(value);
}

SwitchesRead ReadSwitches(int argc, const char* const* argv) {
  // What no switch sets keeps its start value, written once, in DoorSession.
  bool local = false;
  bool user_id_cut = false;
  bool node_cut = false;
  // The real name is gathered whole here and cut to 25 characters afterwards,
  // so a very long command line cannot overflow anything.
  std::string gathered;

  DropFile = DropFileState{};
  for (int i = 1; i < argc; ++i) {
    // This must come before the test for '-', or "--door32" would be taken for an unknown switch.
    if (TakeDropFileArgument(argc, argv, i)) continue;
    const char* arg = argv[i];
    if (arg[0] != '-' && arg[0] != '/') {
      if (!gathered.empty()) gathered += ' ';
      gathered += arg;
      Session.Scratch.Set(gathered);
      // Set again from the whole text at each word, so "JOE /D SMITH" still ends as "JOE SMITH".
      Session.RealName.Set(gathered);
      continue;
    }
    // For a lone "-" or "/", arg + 2 would point past the terminating zero; value then stays on it
    // and reads as empty.
    const char* value = arg[1] ? arg + 2 : arg + 1;
    switch (FoldAscii(arg[1])) {
      case '?':
        ShowHelpScreen();
        // No break follows, so this relies on EndProgram not returning.
        EndProgram(0);
      case 'A':
        Session.PermitLongDownload = 1;
        break;
      case 'B':
        if (EqualFolded(value, "LOCAL")) {
          // Only noted here and applied after the loop, so a later /P cannot undo it.
          local = true;
        } else {
          Session.Bps = ReadNumber(value);
        }
        break;
      case 'D':
        Session.Debug = 1;
        break;
      case 'L':
        Session.UpdateLastRead = 0;
        break;
      case 'N':
        Session.NodeSuffix.Set(value);
        // Cut, two nodes ("1000", "1001") would share one set of work directories.
        node_cut = std::strlen(value) >= Session.NodeSuffix.kCapacity;
        break;
      case 'P':
        Session.Port = ReadNumber(value);
        break;
      case 'S':
        Session.SwapMode = ReadNumber(value);
        break;
      case 'T':
        Session.MinutesAllowed = ReadNumber(value);
        // A bare /T reads as 0 and so also gives 60 minutes.
        if (Session.MinutesAllowed <= 0) Session.MinutesAllowed = 60;
        break;
      case 'U':
        // A value of kCapacity characters already counts as cut. With /U given twice, both the id
        // and the flag come from the last one.
        Session.UserId.Set(value);
        // Cut to what the door keeps, one id could name another user's mail.
        user_id_cut = std::strlen(value) >= Session.UserId.kCapacity;
        break;
      default:
        break;
    }
  }

  // Done after the loop because /U may follow the other arguments.
  if (Session.RealName.empty()) Session.RealName = Session.UserId.view();
  if (local) Session.Port = 0;
  return {!user_id_cut, !node_cut};
}

void ParseCommandLine(int argc, const char* const* argv) {
  const SwitchesRead read = ReadSwitches(argc, argv);
  if (DropFile.Kind != DropFileKind::kNone) {
    // The drop file names the caller; its user id is checked once the
    // configuration has said which of its lines to take.
    TakeDropFile();
  } else {
    // Reached only without a drop file; with one, a missing or cut /U is not complained about.
    CheckCommandLineUser(read.user_id_whole);
  }
  // The node suffix ends the names of the work directories, whose plain files
  // are deleted at start-up; one like "\.." would name the directory above.
  if (!read.node_whole || !IsSafeNodeSuffix(Session.NodeSuffix.view())) Fatal("Invalid node on command line!");
}
