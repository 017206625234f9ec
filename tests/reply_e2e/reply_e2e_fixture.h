// Reply uploads carried through the real programs: the packet zipped by real
// zip, unpacked by the shipped tsunpack.bat under the interpreter stand-in, and
// handed to recording stand-ins for Waffle's news and mail programs.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "reply/reply_fixture.h"

/// One run of a news or mail stand-in: what it was started with and fed.
struct HandOff {
  std::string program;            // "rnews" or "rmail"
  std::vector<std::string> args;  // its arguments, without the program name
  std::string input;              // its standard input, byte for byte
};

/// One member of an archive, under the name stored in it.
using ArchiveMember = std::pair<std::string, std::string>;

/// Writes rnews and RMail into bin_dir: each keeps its arguments and standard
/// input as the next numbered pair of files in record_dir, then exits with the
/// code in bin_dir/<name>.exit, or 0.
void WriteStandIns(const std::string& bin_dir, const std::string& record_dir);
/// Every hand-off the stand-ins recorded, in the order they ran.
std::vector<HandOff> RecordedHandOffs(const std::string& record_dir);
/// Packs the members with the real zip, as an offline reader would.
void ZipArchive(const std::string& archive, const std::vector<ArchiveMember>& members,
                const std::string& staging_dir);
/// Writes an archive holding names zip itself refuses to store ("../", absolute).
void ForgedArchive(const std::string& archive, const std::vector<ArchiveMember>& members,
                   const std::string& staging_dir);
/// Every path under root, relative, leaving out the subtrees named.
std::set<std::string> TreeBelow(const std::string& root, const std::set<std::string>& left_out);
/// A golden file from tests/reply_e2e/golden.
std::string E2eGolden(const std::string& name);
/// The PATH that finds the stand-ins first, then the shipped batch files.
std::string StandInPath(const std::string& bin_dir);

class ReplyE2eTest : public ReplyTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// BBSID.REP in the TComp directory, zipped by the real zip from the members.
  void UploadPacket(const std::vector<ArchiveMember>& members);
  /// The same with an archive that zip would refuse to write.
  void UploadForgedPacket(const std::vector<ArchiveMember>& members);
  /// Makes the stand-in ("rnews" or "rmail") exit with this code.
  void ExitCodeOf(const std::string& program, int code);
  /// Runs the import of a received .REP packet; false when it ended the run.
  bool ImportPacket();
  std::vector<HandOff> HandOffs() const { return RecordedHandOffs(record); }
  /// What lies under the board's directory outside the work directories and
  /// the directory of replies kept for the sysop.
  std::set<std::string> OutsideWork() const;
  /// The screen holds these texts in this order.
  void ExpectOnScreenInOrder(const std::vector<std::string>& texts) const;

  /// A news reply to the conference, its BlockCount true to its text.
  static std::string News(const std::string& conference, const std::string& subject, const std::string& text);
  /// A mail reply to area 0 with this status byte, its BlockCount true to its text.
  static std::string Mail(char status, const std::string& text);

  std::string bin, record;

 private:
  std::string saved_path_;
};
