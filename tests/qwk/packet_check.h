// A structural check of a QWK packet directory: MESSAGES.DAT walked header by
// header through the BlockCounts, and every .NDX entry matched to a header.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct PacketHeaderInfo {
  uint32_t record = 0;  // the header's record number, counted from 1
  int block_count = 0;
  int conference = 0;
};

struct PacketCheckResult {
  /// Everything that is wrong; empty for a sound packet.
  std::vector<std::string> problems;
  std::vector<PacketHeaderInfo> headers;
  /// Index file area number -> the record numbers it lists, in order.
  std::map<int, std::vector<uint32_t>> index;
};

/// Walks MESSAGES.DAT and every NNN.NDX of the directory.
PacketCheckResult CheckPacket(const std::string& dir);

