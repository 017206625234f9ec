// The hand-off of one reply to Waffle's news or mail program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct DosStream;

enum class ReplyTarget { kNews, kMail };

/// Creates (empties) the hand-off file tessary.rnw in the TMsgs directory.
DosStream* CreateHandOffFile();
/// Writes the header lines; a null newsgroup or subject leaves that line out.
void WriteHandOffHeader(DosStream* file, ReplyTarget target, std::string_view address,
                        const char* newsgroup, const char* subject);
/// The From address built from the static file's netnews template.
std::string ExpandFromTemplate();
/// The recipient from a "To:" first line; skip is set when there is none.
std::string ReadToAddress(const uint8_t* block, int count, bool stop_at_crlf, bool& skip);
/// IBM PC characters to plain ASCII.
uint8_t TranslateIbmChar(uint8_t byte);
/// Runs the news or mail program on the hand-off file.
void HandOffReply(ReplyTarget target, std::string_view address);
/// What the caller and the log are told of a skipped reply.
void SkipReply();
