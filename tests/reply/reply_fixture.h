// A board with a scan list, work directories and packets built byte by byte,
// for the reply importers.
#pragma once

#include <string>
#include <vector>

#include "support/reply_blocks.h"
#include "test_support.h"

class ReplyTest : public DoorTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Writes TESSARY.SCN with these areas and opens it as the session's scan list.
  void WriteScanList(const std::vector<TestArea>& areas);
  /// The reply messages file in the TMsgs directory.
  void WriteReplyMessages(const std::string& bytes);
  /// The text reply file in the TMsgs directory.
  void WriteTextReply(const std::string& bytes);
  /// Hand-off files kept after refusals, in the order the log names them.
  std::vector<std::string> KeptHandOffs() const;
  /// Command lines the recording command interpreter saw.
  std::string InterpreterRecord() const;

  std::string msgs;     // TMsgs directory (Linux path)
  std::string comp;     // TComp directory
  std::string refused;  // where refused hand-off files are kept
};

/// A golden file from tests/reply/golden.
std::string Golden(const std::string& name);
