#include "waffle/join_file.h"

#include <string>
#include <unordered_set>

#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"
#include "base/activity_log.h"
#include "base/door_session.h"
#include "waffle/area_scan.h"
#include "waffle/join_lines.h"

namespace {

// The new join file may replace the join file only when every line reached the
// disk; a partial one would lose the caller's pointers.
bool new_join_complete = false;
bool new_join_failed = false;
// Email is removed only after the join file was replaced.
bool join_replaced = false;
std::unordered_set<std::string> packed_email;

void PutNewJoinLine(std::string_view text) {
  DosStream* stream = Session.NewJoinStream;
  if (stream == nullptr) {
    new_join_failed = true;
    return;
  }
  // The stream is binary: each line gets the join file's own line end.
  std::string line(text);
  line += JoinLineEnd();
  if (DosPuts(stream, line) != 0) new_join_failed = true;
}

std::string WholeLine(const JoinLine& line) {
  return line.HasBlank ? line.Name + " " + line.Pointer : line.Name;
}

}  // namespace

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
  new_join_complete = stream != nullptr && !new_join_failed && DosCommit(stream) == 0 && !DosError(stream);
}

void ReplaceJoinFile() {
  join_replaced = false;
  if (!new_join_complete) {
    WriteLog(FormatScratch("! %s is incomplete; %s kept as it was", Session.NewJoinFile.c_str(),
                           Session.JoinFile.c_str()));
    DiscardNewJoinFile();
    return;
  }
  // One rename: at every instant there is either the old join file or the new one.
  if (DosReplaceFile(Session.NewJoinFile.view(), Session.JoinFile.view()) != 0) {
    WriteLog(FormatScratch("! Couldn't replace %s", Session.JoinFile.c_str()));
    return;
  }
  join_replaced = true;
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
  new_join_failed = stream == nullptr;
  return ok;
}

void DiscardNewJoinFile() { DosRemove(Session.NewJoinFile.view()); }

void NotePackedEmail(std::string_view number) { packed_email.insert(std::string(number)); }

void RemoveReadEmail() {
  if (!join_replaced) return;
  std::string dir = std::string(Session.UserDir.view()) + "\\" + std::string(Session.UserId.view());
  std::string pattern = dir + "\\" + std::string(Session.UserId.view()) + ".*";
  DosFind find;
  for (bool more = find.First(pattern); more; more = find.Next()) {
    if (packed_email.count(EmailNumber(find.Name())) == 0) continue;
    DosRemoveIn(dir, find.Name());
  }
}

void ResetJoinFile() {
  new_join_complete = false;
  new_join_failed = false;
  join_replaced = false;
  packed_email.clear();
}
