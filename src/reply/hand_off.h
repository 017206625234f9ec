// The hand-off of one reply to Waffle's news or mail program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct DosStream;

enum class ReplyTarget { kNews, kMail };

/// The hand-off file's DOS path: tessary.rnw in the TMsgs directory.
std::string HandOffFilePath();
/// Creates (empties) the hand-off file tessary.rnw in the TMsgs directory.
DosStream* CreateHandOffFile();
/// Writes the header lines; a null newsgroup or subject leaves that line out.
void WriteHandOffHeader(DosStream* file, ReplyTarget target, std::string_view address,
                        const char* newsgroup, const char* subject);
/// The From address built from the static file's netnews template.
std::string ExpandFromTemplate();
/// The recipient from a "To:" first line; skip is set when there is none or it is unsafe.
std::string ReadToAddress(const uint8_t* block, int count, bool stop_at_crlf, bool& skip);
/// IBM PC characters to plain ASCII.
uint8_t TranslateIbmChar(uint8_t byte);
/// True when the address holds only mail-address characters and no word looks like an option.
bool AddressIsSafe(std::string_view address);
/// The text with every control byte (00h-1Fh, 7Fh-9Fh) turned into a blank,
/// fit for one header line or a line on a screen.
std::string HeaderLineText(std::string_view text);
/// The command interpreter's tail that feeds the hand-off file to news or mail.
std::string HandOffCommandTail(ReplyTarget target, std::string_view address);
/// Runs the news or mail program on the hand-off file; false when it was not taken.
bool HandOffReply(ReplyTarget target, std::string_view address);
/// Copies the hand-off file where the sysop keeps refused replies; the copy's path or "".
/// One upload keeps at most RefusedFiles files and RefusedLimit kilobytes there;
/// a reply beyond that is dropped, and the log says so.
std::string KeepHandOffFile();
/// Starts the count of what one upload keeps among the refused replies.
void StartRefusedBudget();
/// The directory where refused hand-off files are kept.
std::string RefusedReplyDir();
/// What the caller and the log are told of a skipped reply.
void SkipReply();
