#include "qwk/qwk_packet_writer.h"

#include "qwk/control_files.h"
#include "qwk/index_file.h"
#include "qwk/packet_files.h"

namespace {

class QwkWriter final : public DownloadWriter {
 public:
  // The packet's head is written once, at the first area; each later call is
  // no more than a look at whether it was.
  void StartArea() override { StartPacket(); }
  void WriteMessage() override { WriteAreaMessage(); }
  void EndArea() override { AddBulletins(); }
  void EndScan() override { CloseControlFile(); }
  std::string FileName() const override { return kMessagesFile; }
};

}  // namespace

DownloadWriter& QwkPacketWriter() {
  static QwkWriter writer;
  return writer;
}
