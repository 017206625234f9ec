// The hand-off file: tessary.rnw in the TMsgs directory, the header lines
// and text of one reply as Waffle's news and mail programs read it, and the
// command tail that feeds it to them.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos_file.h"
#include "reply/reply_target.h"

struct ReplyThread;

/// What the hand-off file keeps during a run.
struct HandOffFileState {
  /// The hand-off file made last: the next reply writes over it while it is
  /// still the door's alone, instead of making the file anew.
  DosFileIdentity Made;
};

/// The hand-off file's state for the run.
extern HandOffFileState HandOffFile;

/// The hand-off file's DOS path: tessary.rnw in the TMsgs directory.
std::string HandOffFilePath();
/// Creates (empties) the hand-off file tessary.rnw in the TMsgs directory.
DosStream* CreateHandOffFile();
/// Writes the header lines; a null newsgroup or subject leaves that line out.
/// The subject goes out as given: a QWK header's 25 characters, or a QWKE
/// line's full subject. A reply in a thread gets its References line (and
/// for mail In-Reply-To) before X-Maildoor.
void WriteHandOffHeader(DosStream* file, ReplyTarget target, std::string_view address,
                        const char* newsgroup, const char* subject, const ReplyThread* thread = nullptr);
/// How the caller's real name goes into the From address: as code page 437
/// (the hand-off file Waffle's programs read), or as RFC 2047 encoded words
/// where it is not ASCII (the Unix form).
enum class NameForm { kCp437, kEncodedWords };
/// The From address built from the static file's netnews template. The real
/// name is read as UTF-8 when it is valid UTF-8, else as code page 437.
std::string ExpandFromTemplate(NameForm form = NameForm::kCp437);
/// The text with every control byte (00h-1Fh, 7Fh) turned into a blank, fit
/// for one header line of the hand-off file.
std::string HeaderLineText(std::string_view text);
/// The text as a screen or the log may show it: C0 and C1 control bytes (and
/// 7Fh) as blanks.
std::string ShownText(std::string_view text);
/// The command interpreter's tail that feeds the hand-off file to news or mail.
std::string HandOffCommandTail(ReplyTarget target, std::string_view address);
/// Closes the written hand-off file; false, with the log told, when any of it
/// could not be written (a full disk): such a file is never handed over.
bool CloseHandOffFile(DosStream* file);
