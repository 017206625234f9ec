#include "session/door_flow.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "base/activity_log.h"
#include "base/door_exit.h"
#include "base/door_session.h"
#include "base/program_runner.h"
#include "base/time_account.h"
#include "base/version.h"
#include "link/caller_io.h"
#include "link/fossil_port.h"
#include "link/leaving.h"
#include "link/link_state.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_env.h"
#include "platform/dos_heap.h"
#include "platform/fossil.h"
#include "qwk/control_files.h"
#include "qwk/packet_state.h"
#include "qwk/qwk_message.h"
#include "reply/hand_off_file.h"
#include "reply/kept_replies.h"
#include "reply/reply_tally.h"
#include "reply/sent_replies.h"
#include "reply/unix_hand_off.h"
#include "source/news_source.h"
#include "source/spool_source.h"
#include "session/command_line.h"
#include "session/configuration.h"
#include "session/drop_file.h"
#include "session/main_menu.h"
#include "session/setting_table.h"
#include "session/user_lock.h"
#include "transfer/packet_send.h"
#include "waffle/area_scan.h"
#include "waffle/forum_file.h"
#include "waffle/join_file.h"
#include "waffle/join_lines.h"
#include "waffle/message_list.h"
#include "waffle/scan_list.h"

namespace {

// The begin line's notice is 37 characters wide.
constexpr char kBeginNoticeText[] = "Offline mail for Waffle, QWK and text";
static_assert(sizeof kBeginNoticeText - 1 == 37, "the begin line's notice is 37 characters");

// Where the port's line was to come from, for a port that did not open.
std::string PortSource() {
  std::string com = "COM" + std::to_string(Session.Port);
  std::string line = FossilLineSetting(Session.Port - 1);
  if (!line.empty()) return " (" + com + "=" + line + " in FOSSIL)";
  std::string what = DosGetEnv("FOSSIL") ? "FOSSIL names no " + com : std::string("FOSSIL is not set");
  return " (" + what + "; for example FOSSIL=\"" + com + "=/dev/ttyS0\", see docs/lines.md)";
}

void LogBeginLines() {
  char line[256];
  std::snprintf(line, sizeof line, "\n\n+ Begin %s %s (Heap: %u)", kVersionText, kBeginNoticeText,
                DosHeapAvailable());
  WriteLog(line);
  LogDateLine();
  WriteLog(FormatScratch("+ User %s online on port %i at %i bps with %i remaining.",
                         Session.UserId.c_str(), Session.Port, Session.Bps, MinutesRemaining()));
  // Several nodes may share one log; their runs are told apart by this line.
  if (!Session.NodeSuffix.empty()) WriteLog(FormatScratch("+ Node %s", Session.NodeSuffix.c_str()));
  LogUnknownSettings();
}

// The /D block: 23 lines, the settings' own in the places their rows give.
void LogSettings() {
  const DoorSession& s = Session;
  WriteLog("Files, variables, and stuff:");
  constexpr size_t kLines = 23;
  // The forum-file path is built later, by the scan list; its line (the fourth) is empty here.
  std::string_view lines[kLines] = {s.JoinFile, s.JoinSelectFile, s.NewJoinFile, ""};
  lines[14] = s.ConfigFile;
  lines[19] = s.UserId;
  lines[20] = s.RealName;
  lines[21] = s.FromTemplate;
  lines[22] = s.NodeSuffix;
  for (const SettingRow& row : SettingTable()) {
    if (row.DebugLine > 0 && static_cast<size_t>(row.DebugLine) <= kLines) lines[row.DebugLine - 1] = row.Shown(s);
  }
  for (std::string_view line : lines) WriteLog(line);
}

// One run, in its fixed order. The last-read pointers move only after a good
// send; every other ending leaves the join file as it was.
void DoorFlow(int argc, const char* const* argv) {
  Session.StartClock = ClockMilliseconds();  // the caller's minutes count from here
  ParseCommandLine(argc, argv);              // who is calling, on which port, for how long
  ReadConfiguration();                       // settings, Waffle's files, the paths
  LogBeginLines();                           // begin, date, user and node lines
  if (Session.Debug) LogSettings();          // /D: every path and name the run uses
  if (!OpenPort()) {
    int error = errno;
    std::string message = FormatScratch("Couldn't init comm port %i.", Session.Port) + PortSource();
    errno = error;
    Fatal(message);
  }
  // Nothing in the caller's directory or the work directories is touched
  // before the locks are held.
  TakeUserLock();
  PrepareWorkDirs();
  RemoveReplyLeftovers();  // what a run killed mid-write left of the caller's files
  OpenJoinFiles();
  BuildScanList();        // the areas on offer, with the caller's pointers
  MainMenu();             // returns once a download kind is chosen; Q ends the run there
  UpdateMessageBudget();  // no more messages than the time left carries
  ScanAreas();            // the new messages of every area into the download
  CloseAllStreams();
  CompressPacket();
  if (ConfirmDownload() == 1) {
    int failed = SendPacket();
    if (failed == 1 || Session.UpdateLastRead != 1) {
      DiscardNewJoinFile();
    } else {
      ReplaceJoinFile();
      if (Session.KillEmail != 0) RemoveReadEmail();
      if (NewJoin.Replaced) ForgetSentReceipt();
    }
    if (Session.HangUpAfter == 1) AutoLogoff();
  } else {
    DiscardNewJoinFile();
  }
  ReturnToWaffle();  // goodbye, work directories removed, end lines logged
  EndProgram(0);
}

}  // namespace

void ResetDoor() {
  // Each subsystem's state is one value; a fresh one closes and frees what the
  // last run's still held (the message list an exit left behind among them).
  Session = DoorSession{};
  Configuration = ConfigurationState{};
  Link = LinkState{};
  ForumReader = ForumReaderState{};
  ScanList = ScanListState{};
  JoinLines = JoinLinesState{};
  NewJoin = NewJoinState{};
  AreaScan = AreaScanState{};
  MessageList = MessageListState{};
  PacketWriter = PacketWriterState{};
  SpoolSource = SpoolSourceState{};
  NewsSource = NewsSourceState{};
  ProgramRunner = ProgramRunnerState{};
  ReplyTally = ReplyTallyState{};
  RefusedBudget = RefusedBudgetState{};
  SentReplies = SentRepliesState{};
  UnixHandOff = UnixHandOffState{};
  HandOffFile = HandOffFileState{};
  DropFile = DropFileState{};
  FossilClearAssignedLines();
}

int RunDoor(int argc, const char* const* argv) {
  ResetDoor();
  std::optional<int> code = RunCatchingExit([&] { DoorFlow(argc, argv); });
  CloseAllStreams();
  ReleaseUserLock();
  ConsoleRestore();
  // DoorFlow always ends through EndProgram, so there is always a code; 0 is
  // what a flow that returned would mean.
  return code.value_or(0);
}
