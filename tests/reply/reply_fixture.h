// A board with a scan list, work directories and packets built byte by byte,
// for the reply importers.
#pragma once

#include <string>
#include <vector>

#include "test_support.h"

/// One area of the scan list the fixture writes.
struct TestArea {
  int number;
  std::string name;
};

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

/// The packet's first block: the BBS id, left-justified, blank-padded.
std::string FirstBlock(const std::string& bbs_id);
/// A reply header block; conference and block count as the text they are in the packet.
std::string ReplyHeader(char status, const std::string& conference, const std::string& to,
                        const std::string& subject, const std::string& block_count);
/// Text padded with blanks to whole 128-byte blocks.
std::string TextBlocks(const std::string& text);
/// A golden file from tests/reply/golden.
std::string Golden(const std::string& name);
