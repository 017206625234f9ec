// The base fixture of the in-process tests: the test board (support/) in a
// temporary directory, with the fakes installed at the platform edge.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/clock_fake.h"
#include "support/console_fake.h"
#include "support/board_builder.h"
#include "support/board_files.h"
#include "support/program_run.h"

/// A small Waffle board in a temporary directory: static file, forums file
/// (comp.foo), join file of user JOE, configuration file, and the environment set.
class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Writes the configuration file with the board's settings plus extra lines.
  void WriteConfig(const std::string& extra_lines = "");
  /// Runs the door in-process; returns its exit code.
  int RunDoorWith(const std::vector<std::string>& args);
  /// The log file's text.
  std::string Log() const { return board.Log(); }
  /// The log with its DOS line ends read as "\n".
  std::string LogLines() const { return board.LogLines(); }

  ScopedTempDir dir;
  Board board{dir.path()};
  FakeClock clock;
  FakeConsole console;
};

/// A golden file, tests/FOLDER/golden/NAME: the bytes a screen, file or
/// hand-off must be, to compare whole ("missing NAME" when it is not there).
std::string GoldenFile(const std::string& folder, const std::string& name);

/// A case name gtest accepts, made from a table row's description: its letters
/// and digits, each word begun with a capital ("CR LF across pieces" is
/// "CRLFAcrossPieces").
std::string CaseName(std::string_view description);

/// The name generator of a table whose rows describe themselves in `name`.
struct ByCaseName {
  template <typename Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return CaseName(info.param.name);
  }
};
