// The hand-off of one reply to Waffle's news or mail program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct DosStream;

enum class ReplyTarget { kNews, kMail };
struct ReplyThread;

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
/// Whether a mail reply's recipient may be handed over.
enum class RecipientCheck { kAllowed, kNoToLine, kNotAllowed };
/// The recipient from a "To:" first line, as the address alone (BareAddress);
/// check says whether there is one and whether it passes the address rule.
std::string ReadToAddress(const uint8_t* block, int count, bool stop_at_crlf, RecipientCheck& check);
/// IBM PC characters to plain ASCII.
uint8_t TranslateIbmChar(uint8_t byte);
/// True when the address holds only mail-address characters and no word looks like an option.
bool AddressIsSafe(std::string_view address);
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
/// What became of one hand-off.
enum class HandOffResult {
  kTaken,          // the program took the reply
  kAlreadyPosted,  // the news server has an article with its Message-ID already
  kNotTaken,       // refused; kept for the sysop, or left in the upload (counted)
};
/// The exit code by which the news program says that the server already has
/// the article's Message-ID (the shipped rnews wrapper gives it for INN's
/// "435 Duplicate"); only the Unix form, which carries the Message-ID, asks.
constexpr int16_t kAlreadyPostedCode = 100;
/// Runs the news or mail program on the hand-off file; message_id is the
/// Message-ID the Unix form gives the reply.
HandOffResult HandOffReply(ReplyTarget target, std::string_view address, std::string_view message_id);
/// Copies the hand-off file where the sysop keeps refused replies; the copy's path or "".
/// One upload keeps at most RefusedFiles files and RefusedLimit kilobytes there;
/// a reply beyond that is not kept, and the log says so.
std::string KeepHandOffFile();
/// Copies a file where the sysop keeps refused replies: written whole under a
/// temporary name, put on disk, then renamed to
/// <userid>-<yymmdd>-<hhmmss>-<kind><six unique characters><extension>.
/// Its path, or "" when it could not be kept whole (nothing is left then).
std::string KeepFileForSysop(const std::string& source, std::string_view kind = {},
                             std::string_view extension = {});
/// Keeps the hand-off file for the sysop: the caller is told why (caller_line)
/// and that it was kept, the log gets "! <log_reason>; reply kept as <path>".
/// A reply that could not be kept is counted as left for the next upload and
/// the caller and the log are told so. True when it was kept.
bool KeepReply(const std::string& caller_line, const std::string& log_reason);
/// Tells the caller and the log that the upload was not dealt with in full; a
/// local caller's reply file stays in the holding directory, a remote caller's
/// received file is kept whole in Refused (named <userid>-<stamp>-packet-...REP
/// or -text-...TXT).
void KeepUnfinishedUpload();
/// The start of the names of the caller's temporary copies in Refused.
std::string KeptTempPrefix();
/// The user id as one word that tells every user id apart, letter case aside:
/// letters (in lower case), digits and "-" as they are, any other byte as "_"
/// and two hex digits.
std::string UserIdKey();
/// What the caller and the log are told of a mail reply whose recipient is refused.
void KeepRefusedRecipient(RecipientCheck check, std::string_view address);
/// What the upload now being imported has kept among the refused replies;
/// each upload starts from a fresh value.
struct RefusedBudgetState {
  int32_t Files = 0;
  int64_t Bytes = 0;
};

/// The refused replies kept by the current upload.
extern RefusedBudgetState RefusedBudget;
/// The directory where refused hand-off files are kept.
std::string RefusedReplyDir();
/// What the caller and the log are told of a skipped reply.
void SkipReply();
