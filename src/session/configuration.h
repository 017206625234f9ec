// The door's configuration file, Waffle's static file, the caller's join-file
// paths and streams; at start-up it names and prepares the run's work directories.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// Reads both files into DoorSession and builds the join-file paths and the
/// names of the three work directories; nothing on disk is touched.
void ReadConfiguration();

/// Takes the lock of the run's work directories (another run on the same
/// node suffix is turned away, having touched nothing), then makes them ready
/// and empty and creates the scan list file.
void PrepareWorkDirs();

/// Opens the selection file (when there is one) and the new join file, empty.
/// Only a run that holds the caller's lock may do this.
void OpenJoinFiles();

/// A line of the configuration file that set nothing (not blank, no "#" or
/// ";" note): its line number and its text as a log line shows it.
struct IgnoredLine {
  int number;
  std::string text;
};

/// A line of the configuration file that set a setting: its number, the
/// setting's name and the value as written, for the board check.
struct SettingLine {
  int number;
  std::string_view name;
  std::string value;
};

/// Reads the configuration file (TESSARY, else TESSARY.CFG) into DoorSession;
/// false when it does not open.
bool LoadConfigurationFile();

/// The lines of the configuration file last read that set nothing.
const std::vector<IgnoredLine>& IgnoredConfigurationLines();

/// What the configuration reader keeps during a run.
struct ConfigurationState {
  /// The lines of the configuration file last read that set nothing.
  std::vector<IgnoredLine> IgnoredLines;
  /// The lines that set something, in the file's order.
  std::vector<SettingLine> SettingLines;
};

/// The configuration reader's state for the run.
extern ConfigurationState Configuration;

/// Logs "! Unknown setting ..." for each of them.
void LogUnknownSettings();

/// What LoadStaticFile found.
enum StaticFileResult : int { kStaticRead = 0, kStaticNotSet = 1, kStaticNotOpened = 2 };

/// Reads the user:, forums: and netnews: lines of Waffle's static file (WAFFLE).
int LoadStaticFile();
