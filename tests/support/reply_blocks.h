// QWK reply packets as an offline reader writes them, built through the QWK
// header's record table: the board's first block, reply headers and the text
// padded to whole 128-byte blocks.
#pragma once

#include <cstdint>
#include <string>

#include "records/qwk_header.h"

/// The packet's first block: the BBS id, left-justified, blank-padded.
std::string FirstBlock(const std::string& bbs_id);
/// A reply's header from JOE, dated 12-21-26 10:40; conference and block count
/// as the text they are in the packet, the conference number word left 0.
QwkHeader ReplyHeaderFields(char status, const std::string& conference, const std::string& to,
                            const std::string& subject, const std::string& block_count);
/// The header laid out in its 128 bytes.
std::string HeaderBlock(const QwkHeader& header);
/// ReplyHeaderFields laid out in its 128 bytes.
std::string ReplyHeader(char status, const std::string& conference, const std::string& to,
                        const std::string& subject, const std::string& block_count);
/// Text padded with blanks to whole 128-byte blocks.
std::string TextBlocks(const std::string& text);
/// A whole reply: the header with its block count true to the text, then the text's blocks.
std::string Reply(QwkHeader header, const std::string& text);
