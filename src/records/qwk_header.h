// The 128-byte header that begins each message of MESSAGES.DAT (and each reply
// of a reply packet). The texts are blank-padded ASCII; the conference number
// is a little-endian word.
//
// The reply import decodes each reply's header once, as it is read, and its
// steps read the QwkHeader record. The packet writer builds no record: it
// fills one 128-byte buffer by these offsets and patches fields there. The
// message's keyword lines set fields as the scan meets them (From after Path
// overwrites it); the packet's character set and the blanking of line breaks
// rewrite the To, From and Subject bytes where they stand; each part of a
// split message is that one header again with its own BlockCount; a part
// written out before its end has its header patched in the file, as have the
// ReferenceNumber fields of messages packed before the one they answer. A
// record of texts would be encoded anew for every part and every patch, on
// the path that writes every message of every packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/record_field.h"

namespace qwk_header {
constexpr RecordField kStatus{0, 1}, kMessageNumber{1, 7}, kDate{8, 8}, kTime{16, 5}, kTo{21, 25},
    kFrom{46, 25}, kSubject{71, 25}, kPassword{96, 12}, kReferenceNumber{108, 8}, kBlockCount{116, 6},
    kActiveFlag{122, 1}, kConferenceNumber{123, 2}, kPacketMessageNumber{125, 2}, kNetTag{127, 1};
constexpr std::size_t kSize = 128;
constexpr RecordField kFields[] = {kStatus, kMessageNumber, kDate, kTime, kTo, kFrom, kSubject,
                                   kPassword, kReferenceNumber, kBlockCount, kActiveFlag,
                                   kConferenceNumber, kPacketMessageNumber, kNetTag};
static_assert(TilesRecord(kFields, kSize));
/// The active flag of a message that has not been killed.
constexpr uint8_t kActive = 0xE1;

// Values the format fixes, each with the reason it is not the rounder number.
/// A reply carries its area's number as text where a message has its number:
/// readers write it there, and not every one fills the binary ConferenceNumber.
constexpr RecordField kReplyArea = kMessageNumber;
/// The most records a message's BlockCount can count in its six digits: a part
/// closes before it needs a seventh, or a reader walking by the counts lands
/// inside the text.
constexpr long kMostBlocks = AllNines(kBlockCount.length);
/// A part of a message closes once its text holds this many line ends, not a
/// rounder 99 or 100: the door's packets have always been split there.
constexpr int kSplitLineEnds = 85;
/// The notice that ends every part but the last: a line end, then its text.
constexpr std::string_view kContinuationNotice = "\xE3---> Continued in next message <---";
/// At a split, at most this much more of the open line goes into the part's
/// last record, before the notice; a full carry leaves room for all the notice
/// but its last character, which packets have always cut.
constexpr std::size_t kSplitCarry = 93;
static_assert(kSplitCarry + kContinuationNotice.size() == kSize + 1);
/// The From: rule keeps one character less of a name than the field holds (the
/// Path: rule fills it): packets have always cut a From: name there.
constexpr std::size_t kFromLineName = kFrom.length - 1;
}  // namespace qwk_header

/// A header field by field. Texts are the field's bytes: the encoder pads and
/// cuts them to the field, the decoder gives them whole, padding included.
struct QwkHeader {
  char status = ' ';
  /// The texts; a reply holds its area in message_number (qwk_header::kReplyArea).
  std::string message_number, date, time, to, from, subject, password, reference_number, block_count;
  uint8_t active_flag = qwk_header::kActive;
  uint16_t conference_number = 0;
  /// Kept as its two bytes; the door writes blanks there.
  std::string packet_message_number;
  char net_tag = ' ';
};

/// Lays a header out in its 128 bytes.
void EncodeQwkHeader(const QwkHeader& header, uint8_t* bytes);

/// Reads a header from its 128 bytes.
QwkHeader DecodeQwkHeader(const uint8_t* bytes);
