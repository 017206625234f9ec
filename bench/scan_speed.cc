// How the area scan grows with the spool: one area of 100,000 and of 1,000,000
// message files, and a board of 10,000 areas with 10,000 more join lines.
// Each figure is a ratio against listing the same directories, measured in the
// same run, so the machine's speed cancels out.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/console.h"
#include "platform/dos_file.h"
#include "platform/dos_find.h"
#include "session/door_session.h"
#include "session/door_flow.h"
#include "spool_generator.h"
#include "waffle/area_scan.h"
#include "waffle/scan_list.h"

namespace {

class QuietConsole : public ConsoleBackend {
 public:
  void Write(std::string_view) override {}
  void WriteError(std::string_view) override {}
  bool KeyWaiting() override { return false; }
  int ReadKey() override { return -1; }
  void Clear() override {}
  void SetCursor(int, int) override {}
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long PeakKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmHWM:") {
      long kb = 0;
      status >> kb;
      return kb;
    }
  }
  return -1;
}

// The floor: one pass of the directory search over every area directory.
double ListSpool(const std::string& root, int areas) {
  auto start = std::chrono::steady_clock::now();
  long files = 0;
  for (int a = 0; a < areas; ++a) {
    DosFind find;
    for (bool more = find.First(root + "/news/bench/area" + std::to_string(a) + "/*."); more; more = find.Next()) ++files;
  }
  if (files < 0) std::puts("");
  return Seconds(start);
}

// Builds the scan list and scans it as the door does, text download mode.
double ScanSpool(const std::string& root, const std::string& static_file) {
  ResetDoor();
  DoorSession& s = Session;
  s.UserId = "JOE";
  s.UserDir = root + "/user";
  s.StaticFile = static_file;
  s.ForumsFile = "forums";
  s.JoinFile = root + "/user/JOE/JOIN";
  s.NewJoinFile = root + "/user/JOE/JOIN.NEW";
  s.LogFile = root + "/bench.log";
  s.MaxMsgsPer = 1e9f;
  s.MaxMsgsTotal = 1e9f;
  s.PacketMode = 1;
  s.NewJoinStream = DosOpen(s.NewJoinFile.view(), "w");
  s.ScanListStream = DosOpen(root + "/TESSARY.SCN", "wb+");
  auto start = std::chrono::steady_clock::now();
  BuildScanList();
  ScanAreas();
  CloseAllStreams();
  return Seconds(start);
}

void Measure(const char* what, const SpoolLayout& layout) {
  std::filesystem::remove_all(layout.root);
  std::string static_file = GenerateSpool(layout);
  ListSpool(layout.root, layout.areas);  // warm the directory cache
  double floor = ListSpool(layout.root, layout.areas);
  double scan = ScanSpool(layout.root, static_file);
  std::printf("%-34s floor %8.3f s  scan %8.3f s  ratio %6.1f  peak %ld kB\n", what, floor, scan,
              floor > 0 ? scan / floor : 0.0, PeakKilobytes());
  std::filesystem::remove_all(layout.root);
}

}  // namespace

int main(int argc, char** argv) {
  std::string base = argc > 1 ? argv[1] : (std::filesystem::temp_directory_path() / "tessary-scan-bench").string();
  QuietConsole quiet;
  ConsoleInstall(&quiet);
  Measure("one area, 100,000 files", {base + "/a", 1, 100000, 0, "JOE", 1});
  Measure("one area, 1,000,000 files", {base + "/b", 1, 1000000, 0, "JOE", 2});
  Measure("10,000 areas, 20,000 join lines", {base + "/c", 10000, 10000, 10000, "JOE", 3});
  ConsoleInstall(nullptr);
  return 0;
}
