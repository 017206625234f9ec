// A board set up for the transfer steps: work directories of their own, the
// shipped batch files on PATH and the interpreter stand-in as the default.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "support/fossil_fake.h"
#include "test_support.h"

class TransferTest : public DoorTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Runs body as the door would; the exit code when the run ended inside it.
  std::optional<int> Run(const std::function<void()>& body);
  /// True when file copying is built (the local steps need it).
  bool CopyingBuilt();

  std::string msgs, comp, scan, hold;
  /// The driver behind the port: a remote caller's line is reached by the batch
  /// files through FOSSIL_LINE, which a test sets itself.
  FakeFossil fossil;

 private:
  std::optional<std::string> saved_path_, saved_comspec_;
};
