/*
 * Cross-checks the message file of a packet directory against its index files. A walk through
 * MESSAGES.DAT first maps each header's record number to its conference. The index pass looks up
 * every entry in that map and notes it as seen, and a last pass reports the headers that no entry
 * named. Problems are gathered as text, and only a MESSAGES.DAT of the wrong size ends the check
 * early.
 */
#include "packet_check.h"

#include <cctype>
#include <cstdlib>
#include <set>

#include "records/index_record.h"
#include "records/producer_record.h"
#include "records/qwk_header.h"
#include "test_support.h"

PacketCheckResult CheckPacket(const std::string& dir) {
  PacketCheckResult result;
  auto problem = [&](const std::string& text) { result.problems.push_back(text); };
  std::string messages;
  std::vector<std::string> names = ListDir(dir);
  for (const std::string& name : names) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The name is matched in either case. A missing file leaves the text empty, which the size
    // check below reports.
    if (upper == "MESSAGES.DAT") messages = ReadFile(dir + "/" + name).value_or("");
  }
  constexpr std::size_t kRecord = qwk_header::kSize;
  if (messages.size() < kRecord || messages.size() % kRecord != 0) {
    problem("MESSAGES.DAT is not a whole number of records: " + std::to_string(messages.size()));
    return result;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(messages.data());
  if (DecodeProducerRecord(bytes).producer != "Produced by Qmail Compatible Tessary\n") problem("no producer record");
  const uint32_t records = static_cast<uint32_t>(messages.size() / kRecord);
  std::map<uint32_t, int> conference_of;
  // Record 1 is the producer's, so headers start at 2. The count includes the header itself: a
  // header at 2 with 3 blocks covers 2 to 4, and the next one is at 5.
  for (uint32_t r = 2; r <= records;) {
    const QwkHeader h = DecodeQwkHeader(bytes + (r - 1) * kRecord);
    const std::string& count = h.block_count;
    int blocks = std::atoi(count.c_str());
    if (h.active_flag != qwk_header::kActive) problem("record " + std::to_string(r) + ": no active flag");
    if (blocks < 1 || r + static_cast<uint32_t>(blocks) - 1 > records) {
      problem("record " + std::to_string(r) + ": bad BlockCount '" + count + "'");
      // Without a usable count the next header cannot be found, and a count of 0 would keep the
      // loop in place.
      break;
    }
    int conference = h.conference_number;
    result.headers.push_back({r, blocks, conference});
    conference_of[r] = conference;
    r += static_cast<uint32_t>(blocks);
  }
  std::set<uint32_t> indexed;
  for (const std::string& name : names) {
    if (name.size() < 5 || name.substr(name.size() - 4) != ".NDX") continue;
    int area = std::atoi(name.c_str());
    std::string ndx = ReadFile(dir + "/" + name).value_or("");
    if (ndx.size() % index_record::kSize != 0) problem(name + ": not a whole number of records");
    // This makes a list for the area even when its index file is empty.
    std::vector<uint32_t>& list = result.index[area];
    for (size_t i = 0; i + index_record::kSize <= ndx.size(); i += index_record::kSize) {
      const IndexRecord e = DecodeIndexRecord(reinterpret_cast<const uint8_t*>(ndx.data() + i));
      uint32_t r = static_cast<uint32_t>(e.record_number);
      list.push_back(r);
      auto it = conference_of.find(r);
      if (it == conference_of.end()) {
        problem(name + ": entry " + std::to_string(r) + " is no header");
      } else if (it->second != area) {
        problem(name + ": header " + std::to_string(r) + " belongs to area " + std::to_string(it->second));
      }
      // The conference byte wraps at 255, so area 300 is stored as 45.
      if (e.conference != area % 255) problem(name + ": wrong area byte");
      if (!indexed.insert(r).second) problem(name + ": header " + std::to_string(r) + " indexed twice");
      // Record numbers must rise strictly within one index file.
      if (list.size() > 1 && list[list.size() - 2] >= r) problem(name + ": entries out of order");
    }
  }
  for (const PacketHeaderInfo& h : result.headers) {
    if (!indexed.count(h.record)) problem("header " + std::to_string(h.record) + " has no index entry");
  }
  return result;
}
