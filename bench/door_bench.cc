// The door's benchmarks in one table. Every figure is a ratio against a floor
// measured in the same run on the same files, so the speed of the machine and
// the load of whatever else runs on it mostly cancel out; every measured piece
// runs in a process of its own, and its peak memory is that process's.
//
//   door_bench [--max MESSAGES] [--idle SECONDS] [--dir DIRECTORY]
//
// Boards of 10,000, 100,000 and 1,000,000 messages (up to --max) over 100
// areas: QWK, text and rnews downloads against finding and reading every
// message file once; the growth column is the time per message against the
// next smaller board (1.00 = linear). Then the scan list of 10,000 areas
// against a 10,000-line join file, the import of 1,000 and 10,000 replies
// against running the hand-off program as often alone, and the CPU of a door
// idle at its prompt. The pieces are this program started again with a piece name.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_run.h"
#include "door_pieces.h"
#include "idle_runs.h"
#include "session/door_flow.h"
#include "spool_generator.h"
#include "thousands.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDownloadAreas = 100;
constexpr int kScanListAreas = 10000;
constexpr int kReplies = 1000;
constexpr int kManyReplies = 10000;
constexpr int kReplyAreas = 20;

struct Options {
  long max_messages = 1000000;
  int idle_seconds = 10;
  std::string dir;
  /// --only: run just this table part (downloads, one-area, packet-settings,
  /// scan-list, replies, idle); empty for all.
  std::string only;
};

void Rule() { std::printf("%s\n", std::string(118, '-').c_str()); }

void Heading() {
  std::printf("%-38s %10s %10s %10s %9s %8s %10s  %s\n", "Piece", "Size", "Time s", "Floor s", "Ratio",
              "Growth", "Peak KiB", "Notes");
  Rule();
}

void Row(const std::string& piece, const std::string& size, const PieceResult& r, double floor,
         double growth, const std::string& note) {
  char ratio[32] = "", growth_text[32] = "", floor_text[32] = "";
  if (floor > 0) {
    std::snprintf(floor_text, sizeof floor_text, "%.3f", floor);
    std::snprintf(ratio, sizeof ratio, "%.2f", r.seconds / floor);
  }
  if (growth > 0) std::snprintf(growth_text, sizeof growth_text, "%.2f", growth);
  std::printf("%-38s %10s %10.3f %10s %9s %8s %10ld  %s%s\n", piece.c_str(), size.c_str(), r.seconds, floor_text,
              ratio, growth_text, r.peak_kb, r.ok ? "" : "FAILED ", note.c_str());
  std::fflush(stdout);
}

ChildSetup BoardEnvironment(const std::string& board) {
  ChildSetup setup;
  setup.environment = {{"TESSARY", board + "/tessary.cfg"}, {"WAFFLE", board + "/system/static"}};
  return setup;
}

void Progress(const char* what, const std::string& detail) {
  std::fprintf(stderr, "[door_bench] %s %s\n", what, detail.c_str());
}

std::string MakeBoard(const std::string& root, int areas, long messages, uint32_t seed) {
  fs::remove_all(root);
  Progress("generating", Thousands(messages) + " messages over " + std::to_string(areas) + " areas in " + root);
  pieces::SteadyTime start = pieces::Now();
  GenerateBoard({root, areas, static_cast<int>(messages), 3, 8, seed});
  sync();  // so that write-back of the new files does not land in the figures
  Progress("generated in", std::to_string(pieces::Since(start)) + " s");
  return root;
}

PieceResult BestOf(int repeats, const std::vector<std::string>& args, const ChildSetup& setup) {
  PieceResult best = RunPiece(args, setup);
  for (int i = 1; i < repeats; ++i) {
    PieceResult next = RunPiece(args, setup);
    if (next.ok && (!best.ok || next.seconds < best.seconds)) best = next;
  }
  return best;
}

// Per-message time of each download kind, kept for the growth column.
struct Sizes {
  long messages = 0;
  double per_message[3] = {0, 0, 0};
};

void Downloads(const Options& options) {
  static const char* kKinds[] = {"QWK download", "text download", "rnews download"};
  Sizes previous;
  for (long messages : {10000L, 100000L, 1000000L}) {
    if (messages > options.max_messages) break;
    std::string board = MakeBoard(options.dir + "/board" + std::to_string(messages), kDownloadAreas, messages,
                                  static_cast<uint32_t>(messages));
    std::string areas = std::to_string(kDownloadAreas);
    ChildSetup setup = BoardEnvironment(board);
    RunPiece({"read", board, areas}, setup);  // warms the cache
    // Smaller boards take the best of three runs of each piece: a single run
    // of a fraction of a second is at the mercy of the rest of the machine.
    int repeats = messages < 1000000 ? 3 : 1;
    PieceResult floor = BestOf(repeats, {"read", board, areas}, setup);
    PieceResult runs[3];
    for (int mode = 0; mode < 3; ++mode) {
      Progress(kKinds[mode], Thousands(messages));
      runs[mode] = BestOf(repeats, {"download", std::to_string(mode)}, setup);
    }
    PieceResult copy = BestOf(repeats, {"copy", board, areas}, setup);
    // The floor again after the downloads: the smaller of the two is the floor,
    // so a burst of other work on the machine does not flatter the ratios.
    PieceResult again = RunPiece({"read", board, areas}, setup);
    if (again.ok && again.seconds < floor.seconds) floor.seconds = again.seconds;
    std::string size = Thousands(messages);
    Row("floor: find and read every message", size, floor, 0, 0, floor.note);
    Row("floor: copy every message into one", size, copy, floor.seconds, 0, copy.note);
    Sizes now{messages, {0, 0, 0}};
    for (int mode = 0; mode < 3; ++mode) {
      now.per_message[mode] = runs[mode].seconds / static_cast<double>(messages);
      double growth = previous.messages > 0 ? now.per_message[mode] / previous.per_message[mode] : 0;
      Row(kKinds[mode], size, runs[mode], floor.seconds, growth, runs[mode].note);
    }
    previous = now;
    Progress("removing", board);
    fs::remove_all(board);
  }
}

// One area holding every message: the new files of a single directory are
// collected and put in order before the first is packed, so this is where a
// cost that grew faster than the number of files would show.
void OneArea(const Options& options) {
  double previous = 0;
  for (long messages : {100000L, 1000000L}) {
    if (messages > options.max_messages) break;
    std::string board = MakeBoard(options.dir + "/one" + std::to_string(messages), 1, messages,
                                  static_cast<uint32_t>(messages + 1));
    ChildSetup setup = BoardEnvironment(board);
    RunPiece({"read", board, "1"}, setup);  // warms the cache
    int repeats = messages < 1000000 ? 3 : 1;
    PieceResult floor = BestOf(repeats, {"read", board, "1"}, setup);
    Progress("QWK download, one area", Thousands(messages));
    PieceResult run = BestOf(repeats, {"download", "0"}, setup);
    PieceResult again = RunPiece({"read", board, "1"}, setup);
    if (again.ok && again.seconds < floor.seconds) floor.seconds = again.seconds;
    std::string size = Thousands(messages) + " in 1 area";
    Row("floor: find and read every message", size, floor, 0, 0, floor.note);
    double per_message = run.seconds / static_cast<double>(messages);
    Row("QWK download, one area", size, run, floor.seconds, previous > 0 ? per_message / previous : 0, run.note);
    previous = per_message;
    fs::remove_all(board);
  }
}

// The packet settings (PacketCharset, LongHeaders, PersonalIndex) all on
// against all off, on a board of today's mail: the ratio is the cost of
// decoding and converting every message.
void PacketSettings(const Options& options) {
  const long messages = std::min(100000L, options.max_messages);
  std::string board = options.dir + "/today";
  fs::remove_all(board);
  Progress("generating", Thousands(messages) + " messages of today's mail in " + board);
  GenerateBoard({board, kDownloadAreas, static_cast<int>(messages), 3, 8, 6, true});
  sync();
  std::ifstream off_config(board + "/tessary.cfg");
  std::string config((std::istreambuf_iterator<char>(off_config)), std::istreambuf_iterator<char>());
  std::ofstream(board + "/tessary-on.cfg") << config << "PacketCharset=CP437\nLongHeaders=Yes\nPersonalIndex=Yes\n";
  ChildSetup off = BoardEnvironment(board), on = BoardEnvironment(board);
  on.environment[0].second = board + "/tessary-on.cfg";
  RunPiece({"read", board, std::to_string(kDownloadAreas)}, off);  // warms the cache
  Progress("QWK download, packet settings off and on", Thousands(messages));
  PieceResult plain = BestOf(3, {"download", "0"}, off);
  PieceResult converted = BestOf(3, {"download", "0"}, on);
  std::string size = Thousands(messages);
  Row("QWK download, today's mail, settings off", size, plain, 0, 0, plain.note);
  Row("QWK download, today's mail, settings on", size, converted, plain.seconds, 0,
      converted.note + "; floor: the same download with them off");
  fs::remove_all(board);
}

void ScanListBuild(const Options& options) {
  std::string board = MakeBoard(options.dir + "/areas", kScanListAreas, 0, 3);
  ChildSetup setup = BoardEnvironment(board);
  std::string areas = std::to_string(kScanListAreas);
  RunPiece({"scanlist-floor", board, areas}, setup);
  PieceResult floor = RunPiece({"scanlist-floor", board, areas}, setup);
  PieceResult build = RunPiece({"scanlist"}, setup);
  Row("scan list, 10,000-line join file", Thousands(kScanListAreas) + " areas", build, floor.seconds, 0,
      build.note + "; floor: read both files, write the records");
  fs::remove_all(board);
}

void ReplyImport(const Options& options) {
  for (int replies : {kReplies, kManyReplies}) {
    std::string board = MakeBoard(options.dir + "/replies", kReplyAreas, 0, 4);
    // The many replies' messages file is far beyond ReplyLimit's default.
    if (replies > kReplies) std::ofstream(board + "/tessary.cfg", std::ios::app) << "ReplyLimit=65535\n";
    ChildSetup setup = BoardEnvironment(board);
    std::string reader = SpawnOwnDirectory() + "/hand_off_reader";
    setup.environment.push_back({"COMSPEC", reader});
    std::string count = std::to_string(replies), size = Thousands(replies) + " replies";
    Progress("reply import", size);
    // The floor runs before the import and again after it, and the import is
    // measured against the mean of the two: a machine whose speed drifts
    // during the import moves both sides alike.
    PieceResult floor = RunPiece({"handoff-floor", count}, setup);
    PieceResult import = RunPiece({"replies", count, std::to_string(kReplyAreas)}, setup);
    PieceResult floor_after = RunPiece({"handoff-floor", count}, setup);
    Row("reply import (.MSG to hand-off)", size, import, (floor.seconds + floor_after.seconds) / 2, 0,
        import.note + "; floor: " + floor.note + " of the reader alone, before and after");
    // Beside it, what starting the reader costs with nothing of the door around
    // it: the least any hand-off through a program can cost.
    PieceResult spawn = RunPiece({"spawn-floor", count}, setup);
    Row("floor: plain spawn of the reader", Thousands(replies) + " runs", spawn, 0, 0,
        spawn.note + "; posix_spawn and waitpid alone");
    Row("reply import against the plain spawn", size, import, spawn.seconds, 0,
        "the import's time over the plain spawn floor's");
    fs::remove_all(board);
  }
}

void IdleCpu(const Options& options) {
  std::string board = MakeBoard(options.dir + "/idle", 1, 0, 5);
  for (bool remote : {true, false}) {
    PieceResult floor = idle::RunOnce(board, remote, 0);
    PieceResult waiting = idle::RunOnce(board, remote, options.idle_seconds);
    // The figure is the CPU time of the whole run; the floor's is clamped to the
    // kernel's accounting grain so the ratio stays finite.
    PieceResult cpu = waiting;
    cpu.seconds = waiting.cpu;
    cpu.ok = floor.ok && waiting.ok;
    double extra = waiting.cpu - floor.cpu;
    char note[128];
    std::snprintf(note, sizeof note, "CPU s; idle %d s at the prompt, %.3f%% of one core beyond the floor",
                  options.idle_seconds, 100.0 * extra / options.idle_seconds);
    Row(remote ? "idle at the menu prompt, remote" : "idle at the menu prompt, local",
        std::to_string(options.idle_seconds) + " s", cpu, std::max(floor.cpu, 0.001), 0, note);
  }
  fs::remove_all(board);
}

int RunPieceNamed(int argc, char** argv) {
  std::string piece = argv[1];
  auto arg = [&](int i) { return i < argc ? std::string(argv[i]) : std::string(); };
  auto number = [&](int i) { return std::atoi(arg(i).c_str()); };
  if (piece == "door") return RunDoor(argc - 1, argv + 1);
  if (piece == "read") return pieces::ReadEveryMessage(arg(2), number(3), false);
  if (piece == "copy") return pieces::ReadEveryMessage(arg(2), number(3), true);
  if (piece == "download") return pieces::Download(number(2));
  if (piece == "scanlist") return pieces::ScanList();
  if (piece == "scanlist-floor") return pieces::ScanListFloor(arg(2), number(3));
  if (piece == "replies") return pieces::ImportReplies(number(2), number(3));
  if (piece == "handoff-floor") return pieces::HandOffFloor(number(2));
  if (piece == "spawn-floor") return pieces::PlainSpawnFloor(number(2));
  std::fprintf(stderr, "door_bench: no piece called %s\n", piece.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strncmp(argv[1], "--", 2) != 0) return RunPieceNamed(argc, argv);
  Options options;
  int i = 1;
  for (; i + 1 < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
    std::string flag = argv[i];
    if (flag == "--max") options.max_messages = std::atol(argv[i + 1]);
    else if (flag == "--idle") options.idle_seconds = std::atoi(argv[i + 1]);
    else if (flag == "--dir") options.dir = argv[i + 1];
    else if (flag == "--only") options.only = argv[i + 1];
  }
  if (options.dir.empty()) options.dir = (fs::temp_directory_path() / ("door-bench-" + std::to_string(getpid()))).string();
  fs::create_directories(options.dir);
  Heading();
  const std::pair<const char*, void (*)(const Options&)> parts[] = {
      {"downloads", Downloads},     {"one-area", OneArea}, {"packet-settings", PacketSettings},
      {"scan-list", ScanListBuild}, {"replies", ReplyImport}, {"idle", IdleCpu}};
  for (const auto& [name, part] : parts) {
    if (options.only.empty() || options.only == name) part(options);
  }
  Rule();
  fs::remove_all(options.dir);
  return 0;
}
