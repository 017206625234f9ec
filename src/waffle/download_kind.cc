/*
 * Holds the table of download kinds and answers from it which row the caller chose and whether a
 * file name is one of the archives the packer makes.
 */
#include "waffle/download_kind.h"

#include <string>

#include "base/ascii_case.h"
#include "base/door_session.h"
#include "qwk/plain_download.h"
#include "qwk/qwk_packet_writer.h"

namespace {

// The row numbers are PacketMode's values; the first row's is the start
// value, packet_mode::kQwkPacket.
constexpr DownloadKind kKinds[] = {
    {'D', "[D]ownload QWK Mail", "+ QWK mail download", QwkPacketWriter, ".QWK", ".QWK"},
    {'T', "[T]ext Download", "+ Text mail download", TextDownloadWriter, "", ".ZIP"},
    {'R', "[R]news Download", "+ Rnews mail download", RnewsDownloadWriter, "", ".ZIP"},
};

}  // namespace

std::span<const DownloadKind> DownloadKinds() { return kKinds; }

const DownloadKind& ChosenDownload() {
  const int16_t row = Session.PacketMode;
  // With three rows, 2 picks Rnews, while 3 or -1 falls back to the first row, so the index stays
  // inside the table.
  return row >= 0 && static_cast<std::size_t>(row) < std::size(kKinds) ? kKinds[row] : kKinds[0];
}

bool IsPacketName(std::string_view name, std::string_view board_id) {
  for (const DownloadKind& kind : kKinds) {
    // The whole name must match: for board id "BOARD", "board.qwk" and "BOARD.ZIP" do,
    // "BOARD.QWK.BAK" does not.
    if (EqualFolded(name, std::string(board_id) + kind.PackedExtension)) return true;
  }
  return false;
}
