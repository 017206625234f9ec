#include "transfer/packet_send.h"

#include <cerrno>
#include <string>

#include "base/activity_log.h"
#include "base/ascii_case.h"
#include "base/door_session.h"
#include "base/file_copy.h"
#include "base/path_join.h"
#include "base/program_runner.h"
#include "base/time_account.h"
#include "link/caller_io.h"
#include "link/fossil_port.h"
#include "platform/dos_dir.h"
#include "platform/dos_find.h"
#include "transfer/transfer_steps.h"
#include "waffle/area_scan.h"
#include "waffle/download_kind.h"

namespace {

// A plain file matching the pattern is there.
bool PlainFileThere(const std::string& pattern) {
  DosFind find;
  return find.First(pattern);
}

// The packet tspack.bat made, by the name it has on disk: BBSID.QWK, or
// BBSID.zip for a text or rnews download. Only that file is handed to the
// sender, so nothing else that may lie in the directory goes to the caller.
std::string PacketName() {
  const std::string id(Session.BBSid.view());
  DosFind find;
  for (bool more = find.First(SearchPath(Session.CompDir.view(), id + ".*")); more; more = find.Next()) {
    if (IsPacketName(find.Name(), id)) return find.Name();
  }
  return {};
}

// The name a local caller's packet is kept under in the holding directory:
// its own, or, while a packet the caller has not fetched still lies there, the
// first free of NAME.QW1 to NAME.QW9 (the extension's last letter made a
// digit). Empty when every one is taken.
std::string HoldingName(const std::string& packet) {
  const std::string_view hold = Session.LocalQWKDir.view();
  if (!DosExists(DosPath(hold, packet))) return packet;
  for (char digit = '1'; digit <= '9'; ++digit) {
    std::string name = packet.substr(0, packet.size() - 1) + digit;
    if (!DosExists(DosPath(hold, name))) return name;
  }
  return {};
}

// A local caller's packet goes into the holding directory beside, never over,
// one that is still waiting; 1 when it could not be kept there.
int HoldPacket() {
  const DoorSession& s = Session;
  std::string packet = PacketName();
  std::string kept = packet.empty() ? std::string() : HoldingName(packet);
  if (!packet.empty() && kept.empty()) {
    WriteLog("! Packet not saved: " + HostPath(s.LocalQWKDir) + " still holds " + packet + " and the names " +
             packet.substr(0, packet.size() - 1) + "1 to 9 after it");
    PutChar(13);
    PutText("Your earlier packets still wait in the holding directory; fetch them first.\n"
            "Last read pointers *not* updated.\n");
    return 1;
  }
  int error = packet.empty() ? CopyDirectory(s.CompDir.view(), s.LocalQWKDir.view())
                             : CopyFile(DosPath(s.CompDir.view(), packet), DosPath(s.LocalQWKDir.view(), kept));
  if (error != 0) {
    errno = error;  // the copier's own reason, not what a later probe left behind
    Fatal("! Error moving compressed packet to holding directory!");
  }
  WriteLog(FormatScratch("+ Packet saved in %s", DosResolvePath(s.LocalQWKDir.view()).c_str()));
  if (kept != packet) {
    WriteLog("+ " + packet + " still waits there, not fetched; the new packet is " + kept);
    PutChar(13);
    PutText("Your last packet, " + packet + ", is still waiting; this one is saved as " + kept + ".\n");
  }
  PutChar(13);
  PutText("Last read pointers updated, and compressed mail packet saved.\n");
  return 0;
}

}  // namespace

// The port stays closed while the child program runs, so that the program can have the line to
// itself. The purges need the reopened port; they drop what the transfer left behind before the
// door talks to the caller again.
int16_t RunTransferProgram(std::string_view tail, int64_t file_bytes) {
  DelaySeconds(2);
  ClosePort();
  int16_t code = RunCommand(tail, file_bytes);
  OpenPort();
  DelaySeconds(2);
  PurgePort(true);
  PurgePort(false);
  DelaySeconds(1);
  return code;
}

void CompressPacket() {
  const DoorSession& s = Session;
  PutText("\nCompressing mail packet, please wait...");
  const DownloadKind& kind = ChosenDownload();
  std::string archive = DosPath(s.CompDir.view(), s.BBSid.view()) + kind.ArchiveExtension;
  std::string tail = "/c tspack.bat " + archive + " " + DosPath(s.MsgDir.view(), "*.*");
  RunCommand(tail);
  // The packer takes the writer's file away; one still there was not packed.
  if (PlainFileThere(SearchPath(s.MsgDir.view(), kind.Writer().FileName()))) {
    LogChildErrors();
    Fatal(FormatScratch("! Couldn't execute %s", tail.c_str()));
  }
}

int ConfirmDownload() {
  DoorSession& s = Session;
  DosFind find;
  if (!find.First(SearchPath(s.CompDir.view(), std::string(s.BBSid.view()) + ".*"))) {
    LogChildErrors();
    Fatal("Couldn't find the compressed file!");
  }
  unsigned long size = static_cast<unsigned long>(find.Size());
  const int areas = PackedAreaCount();
  WriteLog(FormatScratch("+ Packed %.0f %s from %d %s into %s, %lu bytes", static_cast<double>(s.TotalFound),
                         s.TotalFound == 1 ? "message" : "messages", areas, areas == 1 ? "area" : "areas",
                         find.Name().c_str(), size));
  PutChar(13);
  PutText(FormatScratch("You've been online %i minutes, with %i minutes remaining.\n", MinutesOnline(),
                        MinutesRemaining()));
  // Ten bits on the line for each byte: 144000 bytes at 2400 bps go at 240 bytes a second, which
  // is 600 seconds or 10.0 minutes.
  float estimate = static_cast<float>(static_cast<double>(size) / (s.Bps / 10.0) / 60.0);
  PutText(FormatScratch("Compressed file is %lu bytes long. It will take about %.1f minutes to send.\n", size,
                        static_cast<double>(estimate)));
  // The estimate keeps its fraction while the minutes left are whole: 10.4 against 10 is refused
  // unless PermitLongDownload is set.
  if (estimate > MinutesRemaining() && !s.PermitLongDownload) {
    PutText("\nNot enough time to download!");
    return 0;
  }
  for (;;) {
    PutText("Are you sure you want to download it? (Yes, No, or Hangup after) [y,n,H] -> ");
    char key = KeyLetter(GetKey());
    // Enter stands for H, the capital in the prompt, so it also asks for the hang-up. Keys other
    // than Enter, H, N and Y bring the question again.
    if (key == 13 || key == 'H') {
      PutText("H\n");
      s.HangUpAfter = 1;
      return 1;
    }
    if (key == 'N') {
      PutText("N\n");
      return 0;
    }
    if (key == 'Y') {
      PutText("Y\n");
      s.HangUpAfter = 0;
      return 1;
    }
  }
}

int SendPacket() {
  const DoorSession& s = Session;
  PutChar(13);
  PutText("Begin recieving compressed mail packet now...");
  if (s.Port > 0) {
    std::string packet = PacketName();
    int16_t code = packet.empty() ? -1 : RunTransferProgram("/c tssend.bat " + DosPath(s.CompDir.view(), packet));
    // The sender deletes the packet once the caller has all of it. A packet
    // left behind, or a sender that says it failed (a cancelled or skipped
    // file), is no good download.
    if (packet.empty() || PlainFileThere(SearchPath(s.CompDir.view(), packet)) || code != 0) {
      WriteLog(FormatScratch("! Transfer failed (tssend.bat exit code %d)", code));
      LogChildErrors();
      PutChar(13);
      PutText("Unsuccessful. Last read pointers *not* updated.\n");
      return 1;
    }
    WriteLog(FormatScratch("+ Transfer completed (tssend.bat exit code %d)", code));
    PutChar(13);
    PutText("Successful. Last read pointers updated.        \n");
    return 0;
  }
  return HoldPacket();
}
