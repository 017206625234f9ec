/*
 * Draws the menu, reads one key, acts on it and draws again, so a changed setting shows on the
 * next pass. The loop's return comes from choosing a download kind, whose row number is left in
 * Session.PacketMode for the code that runs next; quitting ends the program from inside the loop.
 * The help pager borrows the same key reading for its prompt and hands control back to the menu.
 */
#include "session/main_menu.h"

#include <cerrno>
#include <string>

#include "base/activity_log.h"
#include "base/ascii_case.h"
#include "base/door_exit.h"
#include "base/door_session.h"
#include "base/time_account.h"
#include "base/version.h"
#include "link/caller_io.h"
#include "link/leaving.h"
#include "platform/dos_file.h"
#include "transfer/reply_receive.h"
#include "waffle/download_kind.h"

namespace {

// The count includes the prompt's turn: the first prompt comes after 22 reads, later ones after 23
// more. A long line read in two pieces counts twice.
constexpr int kPageLines = 23;
// Lines are read 126 characters at a time; a longer line comes in pieces.
constexpr int kLineBuffer = 127;
constexpr char kMorePrompt[] = "[more (Y/n)?]";
// 17 backspaces: the prompt's 13 characters and 4 more.
constexpr char kErasePrompt[] = "\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b";

// The kinds' keys as the prompt lists them: the first, which Enter chooses,
// in upper case.
std::string KindKeys() {
  std::string keys;
  for (const DownloadKind& kind : DownloadKinds()) {
    if (!keys.empty()) keys += ',';
    // The comma added above makes keys non-empty from the second kind on, so only the first key
    // keeps its case.
    keys += keys.empty() ? kind.Key : AsciiLower(kind.Key);
  }
  return keys;
}

void DrawMenu() {
  PutText("\f");
  PutText(FormatScratch("\nWelcome to %s, %s.\n", kVersionText, Session.UserId.c_str()));
  UpdateMessageBudget();
  PutText(FormatScratch("\nPacking : %0.f messages\n", static_cast<double>(Session.MaxMsgsTotal)));
  PutText("Deleting: ");
  PutText(Session.KillEmail != 0 ? "Email WILL be deleted\n" : "Email WILL NOT be deleted\n");
  const char* lead = "\nCommands: ";
  for (const DownloadKind& kind : DownloadKinds()) {
    PutText(FormatScratch("%s%s\n", lead, kind.MenuLine));
    lead = "          ";
  }
  PutText("          [U]pload Replies\n");
  // Offers the opposite of the present state; both texts are 10 characters wide, which keeps the
  // column.
  PutText(Session.KillEmail != 0 ? "    Don't " : "       Do ");
  PutText("[K]ill Email After Download\n");
  PutText("          [Q]uit to Waffle\n");
  PutText("          [H]elp\n");
  PutText("\n");
  PutText(FormatScratch("(%i min. left) Selection [%s,u,k,q,h] -> ", MinutesRemaining(), KindKeys().c_str()));
}

// Asks whether to go on; the answer, folded to upper case.
char AskMore() {
  PutText(kMorePrompt);
  char answer = KeyLetter(GetKey());
  PutText(kErasePrompt);
  return answer;
}

}  // namespace

void MainMenu() {
  const std::span<const DownloadKind> kinds = DownloadKinds();
  for (;;) {
    DrawMenu();
    char key = KeyLetter(GetKey());
    if (key == '\r') key = kinds.front().Key;
    // Kinds are tried before the fixed commands, so a kind keyed U, K, H or Q would hide that
    // command.
    for (std::size_t row = 0; row < kinds.size(); ++row) {
      if (key != kinds[row].Key) continue;
      PutText(std::string(1, key) + "\n");
      Session.PacketMode = static_cast<int16_t>(row);
      WriteLog(kinds[row].LogLine);
      return;
    }
    switch (key) {
      case 'U':
        PutText("U\n");
        WriteLog("+ Reply upload");
        UploadReplies();
        break;
      case 'K':
        Session.KillEmail = Session.KillEmail == 0 ? 1 : 0;
        break;
      case 'H':
        PutText("H\n");
        WriteLog("+ Help requested");
        PageHelpFile(Session.HelpFile.view());
        break;
      case 'Q':
        PutText("Q\n");
        WriteLog("+ Quit requested");
        ReturnToWaffle();
        EndProgram(0);
      default:
        break;
    }
  }
}

int PageHelpFile(std::string_view path) {
  DosFile help(DosOpen(path, "rt"));
  if (help == nullptr) return errno;
  char line[kLineBuffer];
  for (int counter = 1;; ++counter) {
    if (counter % kPageLines == 0 && AskMore() == 'N') return 0;
    if (DosGets(help.get(), line, sizeof line)) {
      PutText(line);
      continue;
    }
    // DosGets gives false at the end of the file as well as on a failed read; this tells them
    // apart.
    if (DosError(help.get())) return errno;
    // Holds the last page until a key is pressed, since the menu starts with a form feed; the
    // answer doesn't matter here.
    AskMore();
    return 0;
  }
}
