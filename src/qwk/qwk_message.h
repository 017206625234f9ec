// QWK message records: the 128-byte header and the text records of MESSAGES.DAT.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qwk_header {
constexpr std::size_t kStatus = 0, kMessageNumber = 1, kDate = 8, kTime = 16, kTo = 21,
                      kFrom = 46, kSubject = 71, kPassword = 96, kReferenceNumber = 108,
                      kBlockCount = 116, kActiveFlag = 122, kConferenceNumber = 123,
                      kPacketMessageNumber = 125, kNetTag = 127, kSize = 128;
static_assert(kStatus + 1 == kMessageNumber && kMessageNumber + 7 == kDate && kDate + 8 == kTime &&
              kTime + 5 == kTo && kTo + 25 == kFrom && kFrom + 25 == kSubject &&
              kSubject + 25 == kPassword && kPassword + 12 == kReferenceNumber &&
              kReferenceNumber + 8 == kBlockCount && kBlockCount + 6 == kActiveFlag &&
              kActiveFlag + 1 == kConferenceNumber && kConferenceNumber + 2 == kPacketMessageNumber &&
              kPacketMessageNumber + 2 == kNetTag && kNetTag + 1 == kSize);
}  // namespace qwk_header

/// The number of the last 128-byte record written to MESSAGES.DAT.
extern float PacketRecordNumber;

/// Writes the current message of the current area (header, text, splits, index).
void WriteQwkMessage();
/// Fills the header buffer from the message file; returns the file's path.
std::string BuildMessageHeader();
/// Writes header, text records and final header of one message, with splitting.
void WriteMessageBody(const std::string& path);
/// Turns a "Date:" line into MM-DD-YY and HH:MM.
void ConvertMessageDate(std::string_view line, std::string& date, std::string& time);
