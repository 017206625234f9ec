// DoorSession: everything one run of the door knows, in one record. Each
// field's start value is written here and nowhere else: a run starts from a
// fresh value (ResetDoor), and the command line and the configuration set
// only what they are given.
#pragma once

#include <cstdint>

#include "base/fixed_text.h"
#include "base/scan_record.h"

struct DosStream;

/// What PacketMode holds: the row of the download kind the menu chose (the
/// table in waffle/download_kind.cc) and, after an upload, the kind of reply
/// file that came in.
namespace packet_mode {
/// The first download kind, the QWK packet: the start value.
constexpr int16_t kQwkPacket = 0;
constexpr int16_t kQwkReply = 0, kTextReply = 1;
}  // namespace packet_mode

/// SwapMode's value that runs child programs through the swapper; any other
/// runs them through the spawn kit.
constexpr int16_t kSwapModeSwapper = 1;
/// PacketCharset's value for code page 437; 0 leaves the bytes as stored.
constexpr int16_t kPacketCharsetCp437 = 437;
/// DropFileUser's value for the user id taken from the drop file's real name line.
constexpr int16_t kDropFileUserName = 1;

using PathText = FixedText<260>;

struct DoorSession {
  // Filled from the command line.
  /// /U; the caller's Waffle user id, names the caller's directory.
  FixedText<26> UserId;
  /// bare words of the command line; defaults to UserId.
  FixedText<26> RealName;
  /// /P; serial port, 1 = COM1, 0 = local console.
  int16_t Port = 0;
  /// /B; line speed in bits per second.
  int16_t Bps = 9600;
  /// /T; minutes the caller may stay.
  int16_t MinutesAllowed = 60;
  /// /D; extra log lines.
  int16_t Debug = 0;
  /// /A; offer downloads longer than the time left.
  int16_t PermitLongDownload = 0;
  /// /L sets 0; replace the join file after a good download.
  int16_t UpdateLastRead = 1;
  /// /S; how child programs are run.
  int16_t SwapMode = 0;
  /// /N; suffix of the work directories.
  FixedText<4> NodeSuffix;

  // Filled from the configuration file and Waffle's static file.
  /// TESSARY environment variable, else "TESSARY.CFG".
  PathText ConfigFile;
  /// BBSname=
  FixedText<128> BBSname;
  /// BBSlocation=
  FixedText<128> BBSlocation;
  /// BBSphone=
  FixedText<128> BBSphone;
  /// BBSsysop=, followed by ", Sysop".
  FixedText<128> BBSsysop;
  /// BBSid=; at most 9 characters.
  FixedText<10> BBSid;
  /// ScanDir=; from start-up on the TScan work directory.
  PathText ScanDir;
  /// MsgDir=; from start-up on the TMsgs work directory.
  PathText MsgDir;
  /// CompDir=; from start-up on the TComp work directory.
  PathText CompDir;
  /// LocalQWKDir=; a local caller's holding directory.
  PathText LocalQWKDir;
  /// LogFile=; the activity log (until the configuration is read, the
  /// default in the current directory, where a bad command line is logged).
  PathText LogFile{"TESSARY.LOG"};
  /// HelpFile=; paged by the menu's H.
  PathText HelpFile;
  /// MaxMsgsPer=; most new messages from one area.
  float MaxMsgsPer = 0;
  /// MaxMsgsTotal=; most messages in one download.
  float MaxMsgsTotal = 0;
  /// QWKwelcome=
  PathText QWKwelcome;
  /// QWKnews=
  PathText QWKnews;
  /// QWKbye=
  PathText QWKbye;
  /// QWKfiles=
  PathText QWKfiles;
  /// PacketCharset=CP437 sets 437: message text and header fields in code
  /// page 437; 0 leaves the bytes as they are stored.
  int16_t PacketCharset = 0;
  /// LongHeaders=Yes: fields longer than the header's 25 characters are
  /// given in full as QWKE lines at the head of the text.
  int16_t LongHeaders = 0;
  /// HeadersFile=No sets 0: the packet holds no HEADERS.DAT.
  int16_t HeadersFile = 1;
  /// Receipts=No sets 0: no message at the top of the next packet says what
  /// became of the caller's replies.
  int16_t Receipts = 1;
  /// PersonalIndex=Yes: the packet holds PERSONAL.NDX.
  int16_t PersonalIndex = 0;
  /// HandOff=Unix sets 1: replies go out in the form Unix news and mail programs take.
  int16_t HandOffUnix = 0;
  /// DropFileUser=; kDropFileUserName keys the caller by the drop file's real name, not the alias
  int16_t DropFileUser = 0;
  /// BoardDomain=; the right side of Message-IDs in that form (empty: the host name).
  FixedText<128> BoardDomain;
  /// ProgramGrace=; seconds a child program may run past the caller's time.
  int32_t ProgramGrace = 120;
  /// ReplyLimit=; most kilobytes an uploaded reply, or the messages file
  /// unpacked from it, may hold.
  int32_t ReplyLimit = 4096;
  /// RefusedFiles=; most refused replies one upload keeps for the sysop.
  int32_t RefusedFiles = 50;
  /// RefusedLimit=; most kilobytes of refused replies one upload keeps.
  int32_t RefusedLimit = 1024;
  /// RefusedUserFiles=; most refused replies Refused holds for one caller, over all uploads.
  int32_t RefusedUserFiles = 200;
  /// RefusedUserLimit=; most kilobytes of refused replies Refused holds for one caller.
  int32_t RefusedUserLimit = 8192;
  /// SystemLog=No sets 0: the log's lines are not also sent to syslog.
  int16_t SystemLog = 1;
  /// NewsServer=nntp://host[:port] or nntps://host[:port]: the news server
  /// that "nntp:" areas are read from and news replies are posted to; empty:
  /// none, and news replies go to the news program.
  FixedText<256> NewsServer;
  /// NewsCredentials=; a file of the news server's user name (first line) and
  /// password (second line), readable by the door's user alone.
  PathText NewsCredentials;
  /// NewsTrust=; a PEM file of the authorities a TLS server's certificate is
  /// checked by (empty: the system's store).
  PathText NewsTrust;
  /// NewsTimeout=; seconds each wait for the news server may last.
  int32_t NewsTimeout = 30;
  /// NewsPipeline=; most articles asked for before the first has come.
  int32_t NewsPipeline = 16;
  /// NewsConnections=; connections the articles are fetched over (1 to 8).
  int32_t NewsConnections = 1;
  /// WAFFLE environment variable: Waffle's static file.
  PathText StaticFile;
  /// static file "netnews:"; the From address template of replies.
  FixedText<128> FromTemplate;
  /// static file "forums:"; names of the forums files.
  FixedText<132> ForumsFile;
  /// static file "user:"; Waffle's user directory.
  FixedText<256> UserDir;
  /// UserDir\UserId\JOIN
  PathText JoinFile;
  /// JoinFile.TS
  PathText JoinSelectFile;
  /// JoinFile.NEW
  PathText NewJoinFile;
  /// JoinSelectFile opened "r", or none.
  DosStream* JoinSelectStream = nullptr;
  /// NewJoinFile opened "wb".
  DosStream* NewJoinStream = nullptr;
  /// The scan list file opened "wb+".
  DosStream* ScanListStream = nullptr;
  /// MESSAGES.DAT while a QWK packet is written.
  DosStream* PacketStream = nullptr;

  // Run-time state.
  /// Clock reading at the start of the run.
  int32_t StartClock = 0;
  /// A packet_mode value: the chosen download kind's row; after an upload the reply kind.
  int16_t PacketMode = packet_mode::kQwkPacket;
  /// Menu K; remove email after a good download.
  int16_t KillEmail = 0;
  /// Set by the download confirmation.
  int16_t HangUpAfter = 0;
  /// 1 when this run was turned away by another run's lock: the work
  /// directories may be that run's, and leaving does not remove them.
  int16_t KeepWorkDirs = 0;
  /// Messages taken into the download so far.
  float TotalFound = 0;
  /// The highest area number of the scan list, as text ("0" with no forum
  /// area); set when the scan list is built.
  FixedText<8> AreaCount{"0"};
  /// The scan list record being worked on.
  ScanRecord Area;
  /// The head message entry's name: the message being packed (its file name, or
  /// for email the number after the dot).
  FixedText<64> MessageName;
  /// Messages and log lines are formatted here.
  FixedText<256> Scratch;
};

/// The one record of the run.
extern DoorSession Session;

/// Formats into Session.Scratch (cut at its capacity) and returns it.
const char* FormatScratch(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Closes every stream the door has open and forgets them.
void CloseAllStreams();
