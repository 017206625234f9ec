// The one test board: a Waffle board's files (static file, forums, join file,
// messages, the door's configuration) laid out under a root, and the door's
// session as start-up leaves it for the caller JOE on that board. The tests,
// the benchmarks and the fuzz targets all build their boards here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/clock_fake.h"
#include "support/console_fake.h"
#include "records/scan_list_record.h"

struct DosStream;

/// Where a board's files lie under its root.
struct BoardPaths {
  std::string system = "waffle/system";  ///< the static file and the forums file
  std::string users = "waffle/user";     ///< one directory per caller
  std::string news = "news";             ///< the forums' message directories
};

/// A header line of a stored message.
struct HeaderLine {
  std::string name;
  std::string value;
};

/// A message file as Waffle stores it: the header lines, a blank line, the text.
std::string MessageFile(const std::vector<HeaderLine>& header, std::string_view text);

/// Each Write and Put is false when its file could not be written.
class Board {
 public:
  explicit Board(std::string root, BoardPaths paths = {});

  const std::string& Root() const { return root_; }
  /// Root() + "/" + relative.
  std::string At(std::string_view relative) const;
  std::string StaticFile() const { return At(paths_.system + "/static"); }
  std::string ForumsFile() const { return At(paths_.system + "/forums"); }
  std::string UserDir() const { return At(paths_.users); }
  std::string CallerDir(std::string_view user = "JOE") const { return UserDir() + "/" + std::string(user); }
  std::string JoinFile(std::string_view user = "JOE") const { return CallerDir(user) + "/JOIN"; }
  std::string NewsDir() const { return At(paths_.news); }
  /// A forum's message directory: its name's dots as directory levels under NewsDir().
  std::string AreaDir(std::string_view forum) const;
  std::string ConfigFile() const { return At("tessary.cfg"); }
  std::string LogFile() const { return At("tessary.log"); }

  /// Waffle's static file: the user directory, the forums file by name and the
  /// From template of news.
  bool WriteStatic(std::string_view netnews = "%A (%W)") const;
  /// The forums file: the default message directory, then the forums' lines as given.
  bool WriteForums(const std::vector<std::string>& forums) const;
  bool WriteJoin(std::string_view text, std::string_view user = "JOE") const;
  /// A message file of a forum, under its number.
  bool PutMessage(std::string_view forum, std::string_view name, std::string_view bytes) const;
  /// An email file of the caller: USER.number in the caller's directory.
  bool PutEmail(int number, std::string_view bytes, std::string_view user = "JOE") const;
  bool WriteConfig(std::string_view text) const;

  /// The log's text, or "" while there is none.
  std::string Log() const;
  /// The log with its DOS line ends read as "\n".
  std::string LogLines() const;

 private:
  std::string root_;
  BoardPaths paths_;
};

/// The board's clock: Monday 21 December 2026, 10:49:25 local time.
void SetBoardTime(FakeClock& clock);

/// Start values of the door, every stream closed, the fakes at the platform edge.
void FreshDoor(FakeClock& clock, FakeConsole& console);
/// The real platform edge back (no clock, console or driver of a test's) and
/// the door at its start values again.
void LeaveDoor();

/// The caller and the board as start-up names them: the local caller JOE
/// ("Joe Smith", From template "%A (%W)") on board TESTBBS, logging to the board's log.
void StartUpCaller(const Board& board);
/// Waffle's files as start-up finds them: the static file, the user directory,
/// the forums file and the caller's join files.
void StartUpWaffleFiles(const Board& board);
/// The whole session as start-up leaves it: StartUpCaller, StartUpWaffleFiles,
/// work_dir as all three work directories, and limits of 100 messages an area
/// and 500 in all.
void StartUpSession(const Board& board, const std::string& work_dir);

/// One area of a scan list.
struct TestArea {
  int number;
  std::string name;
};

/// Writes one scan-list record per area as the scan list's builder does: the
/// messages in directory, QWK name "Email" for area 0 and "Area" otherwise,
/// nothing read yet.
void WriteScanRecords(DosStream* stream, const std::vector<TestArea>& areas, const std::string& directory);
/// The scan list the reply importers read: email, comp.lang.c as 3, local as 5.
std::vector<TestArea> ReplyAreas();
/// Every whole record of a scan-list file's bytes.
std::vector<ScanRecord> DecodeScanRecords(std::string_view bytes);

/// Makes an area current as the area scan leaves it for the packet writer.
void EnterArea(uint16_t number, std::string_view name, std::string_view qwk_name, const std::string& directory,
               float tally = 0);
/// Packs one message of the current area as the scan does: its tally and the
/// total raised first.
void PackMessage(std::string_view name);
