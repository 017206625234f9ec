#include "packet_check.h"

#include <bit>
#include <cctype>
#include <cstdlib>
#include <set>

#include "test_support.h"

double FromMbfSingle(const uint8_t* b) {
  if (b[3] == 0) return 0;
  uint32_t bits = (static_cast<uint32_t>(b[2] & 0x80) << 24) | (static_cast<uint32_t>(b[3] - 2) << 23) |
                  (static_cast<uint32_t>(b[2] & 0x7F) << 16) | (static_cast<uint32_t>(b[1]) << 8) | b[0];
  return std::bit_cast<float>(bits);
}

PacketCheckResult CheckPacket(const std::string& dir) {
  PacketCheckResult result;
  auto problem = [&](const std::string& text) { result.problems.push_back(text); };
  std::string messages;
  std::vector<std::string> names = ListDir(dir);
  for (const std::string& name : names) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "MESSAGES.DAT") messages = ReadFile(dir + "/" + name).value_or("");
  }
  if (messages.size() < 128 || messages.size() % 128 != 0) {
    problem("MESSAGES.DAT is not a whole number of records: " + std::to_string(messages.size()));
    return result;
  }
  if (messages.compare(0, 37, "Produced by Qmail Compatible Tessary\n") != 0) problem("no producer record");
  const auto* bytes = reinterpret_cast<const uint8_t*>(messages.data());
  const uint32_t records = static_cast<uint32_t>(messages.size() / 128);
  std::map<uint32_t, int> conference_of;
  for (uint32_t r = 2; r <= records;) {
    const uint8_t* h = bytes + (r - 1) * 128;
    std::string count(reinterpret_cast<const char*>(h + 116), 6);
    int blocks = std::atoi(count.c_str());
    if (h[122] != 0xE1) problem("record " + std::to_string(r) + ": no active flag");
    if (blocks < 1 || r + static_cast<uint32_t>(blocks) - 1 > records) {
      problem("record " + std::to_string(r) + ": bad BlockCount '" + count + "'");
      break;
    }
    int conference = h[123] | (h[124] << 8);
    result.headers.push_back({r, blocks, conference});
    conference_of[r] = conference;
    r += static_cast<uint32_t>(blocks);
  }
  std::set<uint32_t> indexed;
  for (const std::string& name : names) {
    if (name.size() < 5 || name.substr(name.size() - 4) != ".NDX") continue;
    int area = std::atoi(name.c_str());
    std::string ndx = ReadFile(dir + "/" + name).value_or("");
    if (ndx.size() % 5 != 0) problem(name + ": not a whole number of records");
    std::vector<uint32_t>& list = result.index[area];
    for (size_t i = 0; i + 5 <= ndx.size(); i += 5) {
      const auto* e = reinterpret_cast<const uint8_t*>(ndx.data() + i);
      uint32_t r = static_cast<uint32_t>(FromMbfSingle(e));
      list.push_back(r);
      auto it = conference_of.find(r);
      if (it == conference_of.end()) {
        problem(name + ": entry " + std::to_string(r) + " is no header");
      } else if (it->second != area) {
        problem(name + ": header " + std::to_string(r) + " belongs to area " + std::to_string(it->second));
      }
      if (e[4] != area % 255) problem(name + ": wrong area byte");
      if (!indexed.insert(r).second) problem(name + ": header " + std::to_string(r) + " indexed twice");
      if (list.size() > 1 && list[list.size() - 2] >= r) problem(name + ": entries out of order");
    }
  }
  for (const PacketHeaderInfo& h : result.headers) {
    if (!indexed.count(h.record)) problem("header " + std::to_string(h.record) + " has no index entry");
  }
  return result;
}
