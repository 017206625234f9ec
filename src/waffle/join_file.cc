#include "waffle/join_file.h"

#include <cerrno>
#include <string>
#include <unordered_set>

#include "base/activity_log.h"
#include "base/door_session.h"
#include "platform/dos_dir.h"
#include "platform/dos_env.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"
#include "waffle/area_scan.h"
#include "waffle/join_lines.h"

namespace {

void PutNewJoinLine(std::string_view text) {
  DosStream* stream = Session.NewJoinStream;
  if (stream == nullptr) {
    NewJoin.Failed = true;
    return;
  }
  // The stream is binary: each line gets the join file's own line end.
  std::string line(text);
  line += JoinLineEnd();
  if (DosPuts(stream, line) != 0) NewJoin.Failed = true;
}

std::string WholeLine(const JoinLine& line) {
  return line.HasBlank ? line.Name + " " + line.Pointer : line.Name;
}

}  // namespace

NewJoinState NewJoin;

void WriteJoinLine() {
  LoadJoinLines();
  const std::string kept(Session.Area.LastRead.view());
  std::vector<JoinLine>& lines = HeldJoinLines();
  for (std::size_t at : JoinLinesOf(Session.Area.Name.view())) {
    JoinLine& line = lines[at];
    line.Written = true;
    // An unmoved pointer is written back as the join file had it, in full, even
    // when it is longer than the record's pointer field.
    if (kept == JoinPointerText(line)) {
      PutNewJoinLine(WholeLine(line));
    } else {
      PutNewJoinLine(line.Name + " " + kept);
    }
  }
}

void FinishNewJoinFile() {
  LoadJoinLines();
  for (JoinLine& line : HeldJoinLines()) {
    if (line.Written) continue;
    line.Written = true;
    PutNewJoinLine(WholeLine(line));
  }
  DosStream* stream = Session.NewJoinStream;
  NewJoin.Complete = stream != nullptr && !NewJoin.Failed && DosCommit(stream) == 0 && !DosError(stream);
}

void ReplaceJoinFile() {
  NewJoin.Replaced = false;
  if (!NewJoin.Complete) {
    WriteLog(FormatScratch("! %s is incomplete; %s kept as it was", Session.NewJoinFile.c_str(),
                           Session.JoinFile.c_str()));
    DiscardNewJoinFile();
    return;
  }
  // One rename: at every instant there is either the old join file or the new one.
  if (DosReplaceFile(Session.NewJoinFile.view(), Session.JoinFile.view()) != 0) {
    WriteLog("! Couldn't replace " + HostPath(Session.JoinFile) + ": " + DosErrorText(errno));
    return;
  }
  NewJoin.Replaced = true;
}

bool ReplaceJoinLines(const std::vector<std::string>& lines) {
  DosStream*& stream = Session.NewJoinStream;
  if (stream != nullptr) DosClose(stream);
  // Bytes, with the line ends of the join file that was read, as after a download.
  stream = DosOpen(Session.NewJoinFile.view(), "wb");
  const std::string line_end(JoinLineEnd());
  bool ok = stream != nullptr;
  for (const std::string& line : lines) {
    if (ok) ok = DosPuts(stream, line + line_end) == 0;
  }
  ok = ok && DosCommit(stream) == 0 && !DosError(stream);
  if (stream != nullptr && DosClose(stream) != 0) ok = false;
  ok = ok && DosReplaceFile(Session.NewJoinFile.view(), Session.JoinFile.view()) == 0;
  ForgetJoinLines();
  stream = DosOpen(Session.NewJoinFile.view(), "wb");
  NewJoin.Failed = stream == nullptr;
  return ok;
}

void DiscardNewJoinFile() { DosRemove(Session.NewJoinFile.view()); }

void NotePackedEmail(std::string_view number) { NewJoin.PackedEmail.insert(std::string(number)); }

void RemoveReadEmail() {
  if (!NewJoin.Replaced) return;
  std::string dir = std::string(Session.UserDir.view()) + "\\" + std::string(Session.UserId.view());
  std::string pattern = dir + "\\" + std::string(Session.UserId.view()) + ".*";
  DosFind find;
  for (bool more = find.First(pattern); more; more = find.Next()) {
    if (NewJoin.PackedEmail.count(EmailNumber(find.Name())) == 0) continue;
    DosRemoveIn(dir, find.Name());
  }
}
