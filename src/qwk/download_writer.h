// What the area scan hands each area to: the writer of one kind of download.
#pragma once

#include <string>

/// Writes one kind of download into the TMsgs work directory as the scan goes.
class DownloadWriter {
 public:
  /// Before an area's messages are looked for.
  virtual void StartArea() {}
  /// The current message (Session.MessageName); called once more with none
  /// taken (the area's tally below 1), where the area's end is noted.
  virtual void WriteMessage() = 0;
  /// After the area's messages are written.
  virtual void EndArea() {}
  /// After the last area.
  virtual void EndScan() {}
  /// The file in the work directory that the writer fills: the packer is given
  /// it, and it must be gone once the packer has run.
  virtual std::string FileName() const = 0;

 protected:
  ~DownloadWriter() = default;
};
