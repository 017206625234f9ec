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
/// Runs the news or mail program on the hand-off file; false when it was not taken.
bool HandOffReply(ReplyTarget target, std::string_view address);
/// Copies the hand-off file where the sysop keeps refused replies; the copy's path or "".
/// One upload keeps at most RefusedFiles files and RefusedLimit kilobytes there;
/// a reply beyond that is dropped, and the log says so.
std::string KeepHandOffFile();
/// Copies a file where the sysop keeps refused replies, under a new name; its path or "".
std::string KeepFileForSysop(const std::string& source);
/// Keeps the hand-off file for the sysop: the caller is told why (caller_line)
/// and that it was kept, the log gets "! <log_reason>; reply kept as <path>".
void KeepReply(const std::string& caller_line, const std::string& log_reason);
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
