// What the message targets share: one message file packed into a QWK packet,
// as the area scan hands a message to the packet writer.
#pragma once

#include <filesystem>
#include <string_view>

#include "fuzz_board.h"
#include "qwk/control_files.h"
#include "qwk/index_file.h"
#include "qwk/packet_files.h"
#include "waffle/scan_list.h"

namespace fuzz_board {

/// Writes the input as message 1 of a forum (or as the caller's email) and
/// packs it; an end of the run through Fatal counts as the door's answer.
inline void PackOneMessage(std::string_view input, bool email) {
  Put(email ? "area/JOE.1" : "area/1", input);
  Session.MsgDir = At("pkt");
  std::filesystem::create_directories(At("pkt"));
  EnterArea(email ? 0 : 1, email ? "Email Messages" : "comp.foo", email ? "Email" : "Foo", At("area"));
  Session.AreaCount = "1";
  Run([] {
    StartPacket();
    PackMessage("1");
    FlushIndexRecords();
  });
}

}  // namespace fuzz_board
