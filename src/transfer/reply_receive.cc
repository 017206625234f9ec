#include "transfer/reply_receive.h"

#include <string>

#include "base/activity_log.h"
#include "base/door_session.h"
#include "base/file_copy.h"
#include "base/path_join.h"
#include "base/program_runner.h"
#include "base/work_dir.h"
#include "link/caller_io.h"
#include "link/fossil_port.h"
#include "platform/dos_dir.h"
#include "platform/dos_find.h"
#include "platform/spawn.h"
#include "reply/kept_replies.h"
#include "reply/qwk_reply.h"
#include "reply/reply_tally.h"
#include "reply/text_reply.h"
#include "source/news_source.h"
#include "transfer/transfer_steps.h"

namespace {

// The result texts follow a bare CR and are padded so that they cover what
// the transfer program left on the line.
constexpr const char* kUploadGood = "Upload successful.                                          \n";
constexpr const char* kUploadBad = "Upload unsuccessful.                                            \n";

// The name as a pattern without wildcards: equal, letter case ignored.
bool SameName(std::string_view name, std::string_view wanted) { return DosWildcardMatch(wanted, name); }

std::string ReplyName(std::string_view extension) {
  return std::string(Session.BBSid.view()) + std::string(extension);
}

// A local caller's reply waits in the holding directory; it is copied, not
// moved, so that a failed import does not lose it. Once imported it is renamed
// (MoveImportedLocalReply), so that the next U does not post it again.
int FetchLocalReply() {
  const DoorSession& s = Session;
  for (std::string_view extension : {".REP", ".TXT"}) {
    std::string name = ReplyName(extension);
    if (CopyWorkFile(DosPath(s.LocalQWKDir.view(), name), DosPath(s.CompDir.view(), name)) == 0) return kReplyReady;
  }
  PutText("Couldn't find reply file!\n");
  WriteLog("! Couldn't find reply file (on local)");
  return kNoReply;
}

// The imported reply keeps its name with the extension's last letter turned
// into "~" (TESTBBS.RE~, TESTBBS.TX~), replacing the one an earlier upload left.
void MoveImportedLocalReply() {
  const DoorSession& s = Session;
  std::string extension = s.PacketMode == packet_mode::kQwkReply ? ".REP" : ".TXT";
  std::string imported = ReplyName(extension.substr(0, 3) + "~");
  DosRemove(DosPath(s.LocalQWKDir.view(), imported));
  if (DosRename(DosPath(s.LocalQWKDir.view(), ReplyName(extension)), DosPath(s.LocalQWKDir.view(), imported)) != 0) {
    WriteLog(FormatScratch("! Couldn't rename %s in %s; the next upload would post it again",
                           ReplyName(extension).c_str(), s.LocalQWKDir.c_str()));
  }
}

// The import's own lines would be wiped at once by the menu's form feed: the
// caller gets the counts and a few seconds to read them, with no key to press.
constexpr int16_t kReadingPause = 3;

void ReportReplyTally() {
  std::string counts = ReplyTallyText();
  PutText("\nReplies: " + counts + ".\n");
  WriteLog("+ Replies: " + counts);
}

// What a reply may hold is bounded, so that no upload or archive fills the disk.
// The bound is a size a file must stay below: a child program ended at the
// bound leaves exactly that many bytes.
bool OverReplyLimit(int64_t size) {
  if (size < ReplyLimitBytes()) return false;
  PutText(FormatScratch("Replies of %ld kB or more are not taken here.\n", static_cast<long>(Session.ReplyLimit)));
  WriteLog(FormatScratch("! Reply refused: %ld kB or more", static_cast<long>(Session.ReplyLimit)));
  return true;
}

// tsunpack.bat's exit codes for a messages file over the bound: its own
// check of the size the archive gives, and unzip ended by the bound.
constexpr int16_t kUnpackTooLarge = 27;
constexpr int16_t kUnpackEndedAtBound = kSpawnEndedAtFileBound;
// tsunpack.bat's exit code for a member failing its CRC check (65, the
// system's "data format error"): it has removed what it wrote, and the packet
// is refused whole. unzip's own 2 is not taken for it, since the shell says 2
// too when it cannot open a file.
constexpr int16_t kUnpackDamaged = 65;

bool RefuseDamagedPacket() {
  std::string kept = KeepFileForSysop(DosPath(Session.CompDir.view(), ReplyName(".REP")), "packet-", ".REP");
  PutText("The reply packet is damaged (it fails the archive's check); no reply of it is taken.\n");
  WriteLog(kept.empty() ? std::string("! Reply packet damaged (it fails the archive's check); it could not be kept")
                        : "! Reply packet damaged (it fails the archive's check); kept as " + DosResolvePath(kept));
  if (!kept.empty()) PutText("It has been kept for the sysop.\n");
  return !kept.empty();
}

}  // namespace

void UploadReplies() {
  RefusedBudget = RefusedBudgetState{};
  PutChar(13);
  PutText(FormatScratch("Begin uploading reply packet (%s.REP or %s.TXT)...", Session.BBSid.c_str(),
                        Session.BBSid.c_str()));
  ReplyTally = ReplyTallyState{};
  if (ReceiveReplies() == kReplyReady) {
    if (Session.PacketMode == packet_mode::kQwkReply) {
      ImportQwkReplies();
    } else if (Session.PacketMode == packet_mode::kTextReply) {
      ImportTextReply();
    }
    // Moved out of U's way only when every reply in it was dealt with.
    if (Session.Port <= 0 && UploadDealtWith()) MoveImportedLocalReply();
    ReportReplyTally();
    SaveReceipt();
  }
  // One connection to the news server serves the whole upload.
  CloseNewsConnection();
  DelaySeconds(kReadingPause);
}

int ReceiveReplies() {
  DoorSession& s = Session;
  // Only a file this receive leaves counts: nothing of an earlier upload may
  // be taken for it, and the transfer program never has to overwrite.
  ClearWorkDirs();
  if (s.Port > 0) {
    int16_t code = RunTransferProgram("/c tsrcv.bat " + std::string(s.CompDir.view()), ReplyLimitBytes());
    if (code != 0) {
      WriteLog(FormatScratch("! Transfer failed (tsrcv.bat exit code %d)", code));
      LogChildErrors();
    }
  } else if (FetchLocalReply() != kReplyReady) {
    return kNoReply;
  }
  DosFind find;
  PutChar(13);
  // A receiver ended for time may have left a part of the file.
  if (ProgramRanOutOfTime() || !find.First(SearchPath(s.CompDir.view(), "*.*"))) {
    PutText(kUploadBad);
    return kNoReply;
  }
  if (OverReplyLimit(find.Size())) {
    PutText(kUploadBad);
    return kNoReply;
  }
  // One upload is one reply file; a sender that sent more is not trusted with any.
  const std::string name(find.Name());
  if (find.Next()) {
    PutText("Only one reply file is taken at a time.\n");
    WriteLog("! Upload refused: more than one file was received");
    PutText(kUploadBad);
    return kNoReply;
  }
  if (SameName(name, ReplyName(".REP"))) {
    s.PacketMode = packet_mode::kQwkReply;
  } else if (SameName(name, ReplyName(".TXT"))) {
    s.PacketMode = packet_mode::kTextReply;
  } else {
    PutText(kUploadBad);
    return kNoReply;
  }
  PutText(kUploadGood);
  return kReplyReady;
}

void ImportQwkReplies() {
  if (UnpackReplies() == kNoReply) return;
  ImportReplyMessages();
}

void ImportTextReply() {
  if (UnpackReplies() == kNoReply) return;
  ImportUnpackedTextReply();
}

int UnpackReplies() {
  const DoorSession& s = Session;
  ReplyTally.Finished = false;
  if (s.PacketMode == packet_mode::kTextReply) {
    std::string name = ReplyName(".TXT");
    if (CopyWorkFile(DosPath(s.CompDir.view(), name), DosPath(s.MsgDir.view(), name)) != 0) {
      PutText("Couldn't find reply file!\n");
      WriteLog("! Couldn't find reply file (on local)");
      FinishUpload();
      return kNoReply;
    }
    return kReplyReady;
  }
  PutText("Decompressing mail packet, please wait...");
  int16_t code = RunCommand(
      "/c tsunpack.bat " + DosPath(s.CompDir.view(), ReplyName(".REP")) + " " + std::string(s.MsgDir.view()),
      ReplyLimitBytes());
  DosFind find;
  bool found = find.First(SearchPath(s.MsgDir.view(), ReplyName(".MSG")));
  bool too_large = code == kUnpackTooLarge || code == kUnpackEndedAtBound || (found && find.Size() >= ReplyLimitBytes());
  if (too_large) {
    PutChar(13);
    OverReplyLimit(ReplyLimitBytes());
    // Refused whole, and the caller told: there is nothing to keep.
    ReplyTally.Finished = true;
  } else if (code == kUnpackDamaged) {
    PutChar(13);
    // Dealt with once the packet is kept whole; else it stays, as any upload
    // that was not imported does.
    ReplyTally.Finished = RefuseDamagedPacket();
    LogChildErrors();
  } else if (found && !ProgramRanOutOfTime()) {
    return kReplyReady;
  } else {
    PutText("Couldn't find proper .MSG file!\n");
    WriteLog("! Couldn't find proper .MSG file");
    LogChildErrors();
  }
  // An unpack that failed (no file handles, a full disk) leaves the upload
  // to be sent again: it is not marked imported, or is kept.
  FinishUpload();
  return kNoReply;
}
