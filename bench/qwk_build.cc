// Packet writer speed: a QWK build and the text and rnews downloads of a
// generated spool, each against a floor measured in the same run (reading
// every message file once; copying every file into one output).
//   qwk_build [messages] [areas]   (default 100000 across 50)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "qwk/control_files.h"
#include "qwk/index_file.h"
#include "qwk/plain_download.h"
#include "session/door_exit.h"
#include "session/door_flow.h"
#include "session/door_session.h"
#include "waffle/scan_list.h"

namespace fs = std::filesystem;

namespace {

struct Spool {
  fs::path root;
  int areas = 0;
  // Indexed by area number, which starts at 1; slot 0 stays empty.
  std::vector<std::vector<std::string>> names;  // per area, in packing order
};

// The seed is taken by reference, so the pseudo-random sequence runs on from message to message
// and the same arguments give the same spool. Unsigned arithmetic wraps, which the generator
// relies on. A body has 20 to 79 lines of 20 to 74 letters, or 120 to 179 lines when the extra 100
// are added.
std::string MakeMessage(int area, int number, unsigned& seed) {
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  std::string text = "Path: news.example!gate!user" + std::to_string(number % 997) + "\n";
  text += "From: user" + std::to_string(number % 997) + "@example.org (User Number " + std::to_string(number % 997) + ")\n";
  text += "Newsgroups: bench.area" + std::to_string(area) + "\n";
  text += "Subject: Message " + std::to_string(number) + " about things\n";
  text += "Date: Tue, 22 Dec 2026 10:01:50 +0000\n\n";
  int lines = 20 + static_cast<int>(next() % 60);
  if (next() % 50 == 0) lines += 100;  // now and then one long enough to split
  for (int i = 0; i < lines; ++i) {
    int width = 20 + static_cast<int>(next() % 55);
    for (int k = 0; k < width; ++k) text += static_cast<char>('a' + next() % 26);
    text += "\r\n";
  }
  return text;
}

// Deals messages out to the areas in turn, so areas must be at least 1. With 50 areas, message 0
// becomes file 1 of area 1, message 49 file 1 of area 50, and message 50 file 2 of area 1. Names
// are therefore recorded in rising numeric order within an area.
Spool Generate(const fs::path& root, int messages, int areas) {
  Spool spool{root, areas, std::vector<std::vector<std::string>>(static_cast<size_t>(areas) + 1)};
  unsigned seed = 12345;
  for (int a = 1; a <= areas; ++a) fs::create_directories(root / ("area" + std::to_string(a)));
  for (int m = 0; m < messages; ++m) {
    int area = 1 + m % areas;
    std::string name = std::to_string(m / areas + 1);
    // The temporary stream closes at the end of the statement, so only one message file is open at
    // a time.
    std::ofstream(root / ("area" + std::to_string(area)) / name, std::ios::binary) << MakeMessage(area, m, seed);
    spool.names[static_cast<size_t>(area)].push_back(name);
  }
  return spool;
}

std::string MessagePath(const Spool& s, int area, const std::string& name) {
  return (s.root / ("area" + std::to_string(area)) / name).string();
}

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double ReadFloor(const Spool& s) {
  std::vector<char> buffer(65536);
  auto start = std::chrono::steady_clock::now();
  for (int a = 1; a <= s.areas; ++a) {
    for (const std::string& name : s.names[static_cast<size_t>(a)]) {
      DosStream* in = DosOpen(MessagePath(s, a, name), "rb");
      while (DosRead(in, buffer.data(), buffer.size()) > 0) {
      }
      DosClose(in);
    }
  }
  return Seconds(start);
}

// The buffer and the empty output directory are prepared before the clock starts, leaving only
// opening, reading, writing and closing in the figure.
double CopyFloor(const Spool& s, const fs::path& out_dir) {
  std::vector<char> buffer(65535);
  fs::remove_all(out_dir);
  fs::create_directories(out_dir);
  auto start = std::chrono::steady_clock::now();
  DosStream* out = DosOpen((out_dir / "ALL.TXT").string(), "ab");
  for (int a = 1; a <= s.areas; ++a) {
    for (const std::string& name : s.names[static_cast<size_t>(a)]) {
      DosStream* in = DosOpen(MessagePath(s, a, name), "rb");
      for (size_t n; (n = DosRead(in, buffer.data(), buffer.size())) > 0;) DosWrite(out, buffer.data(), n);
      DosClose(in);
    }
  }
  DosClose(out);
  return Seconds(start);
}

// ResetDoor comes first so that each build starts from the same state before its own settings go
// in. Mode 0 selects the QWK build, 1 the text download and 2 rnews.
void SetUpSession(const Spool& s, const fs::path& out_dir, int mode) {
  ResetDoor();
  fs::remove_all(out_dir);
  fs::create_directories(out_dir);
  Session.MsgDir = out_dir.string();
  Session.LogFile = (s.root / "bench.log").string();
  Session.BBSid = "BENCH";
  Session.UserId = "joe";
  Session.PacketMode = static_cast<int16_t>(mode);
  AreaCount = std::to_string(s.areas);
}

// The packet calls take no arguments and work from the global Session, so the area and message
// fields must be filled in before each call. In QWK mode every area is bracketed by StartPacket
// and AddBulletins; the plain modes only append messages.
double Build(const Spool& s, const fs::path& out_dir, int mode) {
  SetUpSession(s, out_dir, mode);
  auto start = std::chrono::steady_clock::now();
  std::optional<int> ended = RunCatchingExit([&] {
    for (int a = 1; a <= s.areas; ++a) {
      // A fresh record keeps the previous area's tally and other fields from carrying over.
      Session.Area = ScanRecord();
      Session.Area.Number = static_cast<uint16_t>(a);
      Session.Area.Name = "bench.area" + std::to_string(a);
      Session.Area.QwkName = "area" + std::to_string(a);
      Session.Area.Directory = (s.root / ("area" + std::to_string(a))).string();
      if (mode == 0) StartPacket();
      for (const std::string& name : s.names[static_cast<size_t>(a)]) {
        // Both counts go up before the message is written, so the first message of an area is
        // handled with a tally of 1.
        Session.Area.Tally += 1;
        Session.TotalFound += 1;
        Session.MessageName = name;
        if (mode == 0) {
          WriteAreaMessage();
        } else {
          AppendPlainMessage();
        }
      }
      if (mode == 0) AddBulletins();
    }
    // Closing is inside the timed part, so output still buffered is paid for here, as it is in
    // CopyFloor.
    CloseAllStreams();
  });
  double seconds = Seconds(start);
  // A run that ended early still returns its time, which then covers only part of the work; this
  // message is the only sign of it.
  if (ended) std::fprintf(stderr, "run ended with %d (see %s)\n", *ended, Session.LogFile.c_str());
  return seconds;
}

// VmHWM is the highest resident size since the process started, so the figure includes generating
// the spool and all the runs. The offset 6 skips the label, and atol passes over the blanks and
// stops at the unit. Returns -1 if the line is not found.
long PeakKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  int messages = argc > 1 ? std::atoi(argv[1]) : 100000;
  int areas = argc > 2 ? std::atoi(argv[2]) : 50;
  fs::path root = fs::temp_directory_path() / ("tessary-bench-" + std::to_string(std::rand()));
  std::printf("generating %d messages across %d areas in %s\n", messages, areas, root.c_str());
  Spool spool = Generate(root, messages, areas);
  ReadFloor(spool);  // warm the cache so that every measurement reads from memory
  double read_floor = ReadFloor(spool);
  double qwk = Build(spool, root / "qwk", 0);
  double copy_floor = CopyFloor(spool, root / "copy");
  double text = Build(spool, root / "text", 1);
  double rnews = Build(spool, root / "rnews", 2);
  std::printf("read floor   %8.3f s\n", read_floor);
  // QWK is set against reading alone, the plain downloads against copying into one file. A build
  // of 3 s over a floor of 1.5 s prints 2.00.
  std::printf("QWK build    %8.3f s  ratio %.2f\n", qwk, qwk / read_floor);
  std::printf("copy floor   %8.3f s\n", copy_floor);
  std::printf("text         %8.3f s  ratio %.2f\n", text, text / copy_floor);
  std::printf("rnews        %8.3f s  ratio %.2f\n", rnews, rnews / copy_floor);
  std::printf("peak memory  %8ld kB\n", PeakKilobytes());
  // Goes last because the spool, the outputs and the log all lie under root.
  fs::remove_all(root);
  return 0;
}
