// The door reading news over NNTP against reading the same articles from the
// spool directory, both from one private INN on 127.0.0.1: 10,000 articles in
// 100 groups, posted once, then QWK downloads of every group, from INN's spool
// and over NNTP at several pipelining depths and numbers of connections,
// interleaved round by round.
// Prints one row a way of reading, with the median time and its ratio to the
// spool's. Run by scripts/news-bench.
//
//   news_bench [--rounds N] [--dir DIRECTORY] [--ways DEPTH:CONNECTIONS,...] [--wire] [--perf FILE]
//
// --wire keeps INN's spool in Debian's wire format (CR LF, dot-stuffed), which
// INN sends as it is stored; without it the spool holds the articles' text,
// which INN turns into the wire form for every ARTICLE.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "live_news/news_poster.h"
#include "live_news/private_news_server.h"
#include "spool_generator.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kGroups = 100;
constexpr int kArticles = 10000;
// The door's one-second pause on its way back to the board, the same in
// every run, is taken off.
constexpr double kReturnPause = 1.0;

void Progress(const std::string& text) { std::fprintf(stderr, "[news_bench] %s\n", text.c_str()); }

// One QWK download by a local caller, keys from a pipe, screen /dev/null;
// the wall time, or a negative number when the run failed; the door's CPU
// time (user and system) in cpu.
double RunDoor(const std::string& board, const std::string& door, double& cpu, const std::string& perf = "") {
  int keys[2];
  if (pipe2(keys, O_CLOEXEC) != 0) return -1;
  Clock::time_point start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(keys[0], 0);
    dup2(null, 1);
    dup2(null, 2);
    setenv("TESSARY", (board + "/tessary.cfg").c_str(), 1);
    setenv("WAFFLE", (board + "/system/static").c_str(), 1);
    setenv("PATH", (board + "/bin:/usr/bin:/bin").c_str(), 1);
    unsetenv("COMSPEC");
    if (chdir(board.c_str()) != 0) _exit(126);
    if (!perf.empty()) {
      execl("/usr/bin/perf", "perf", "record", "-q", "-g", "-o", perf.c_str(), door.c_str(), "/UJOE", "/B32767",
            "/T30000", "/P0", "Joe", "Bench", static_cast<char*>(nullptr));
    }
    execl(door.c_str(), "tessary", "/UJOE", "/B32767", "/T30000", "/P0", "Joe", "Bench", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(keys[0]);
  const char script[] = {'d', 'n'};
  bool talked = write(keys[1], script, sizeof script) == sizeof script;
  close(keys[1]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  double seconds = std::chrono::duration<double>(Clock::now() - start).count() - kReturnPause;
  return talked && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// The packer stand-in of the floor benchmark: the packet's big file is renamed
// into place and its size noted, the rest removed.
void WriteStubPacker(const std::string& dir) {
  fs::create_directories(dir);
  std::string path = dir + "/tspack.bat";
  WriteTextFile(path,
                "#!/bin/sh\narchive=$1\nsource_dir=${2%/*}\n"
                "wc -c <\"$source_dir\"/MESSAGES.DAT >\"${source_dir%/*}/packed.size\"\n"
                "mv \"$source_dir\"/MESSAGES.DAT \"$archive\"\nrm -f \"$source_dir\"/*\n");
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

struct Way {
  std::string name;
  int depth = 0;  // 0: the spool directory
  int connections = 1;
  std::vector<double> times, cpus;
  std::string packed;
  static double MedianOf(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    if (t.empty()) return 0;
    return t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
  }
  double Median() const { return MedianOf(times); }
  double Cpu() const { return MedianOf(cpus); }
};

void Configure(const std::string& board, const PrivateNewsServer& inn, const Way& way) {
  std::string forums = way.depth == 0 ? "DEFAULT /dir=" + inn.articles() + "\n" : "FORUM /dir=nntp:\n";
  for (int g = 1; g <= kGroups; ++g) forums += AreaName(g) + " /qn=a" + std::to_string(g) + "\n";
  WriteTextFile(board + "/system/forums", forums);
  std::string join;
  for (int g = 1; g <= kGroups; ++g) join += AreaName(g) + " 0\n";
  WriteTextFile(board + "/user/JOE/JOIN", join);
  std::string config = "BBSid=BENCH\nBBSname=Bench Board\nScanDir=" + board + "/tmp\nMsgDir=" + board +
                       "/tmp\nCompDir=" + board + "/tmp\nLocalQWKDir=" + board + "/tmp\nLogFile=" + board +
                       "/tessary.log\nMaxMsgsPer=5000000\nMaxMsgsTotal=5000000\n";
  if (way.depth > 0) {
    config += "NewsServer=nntp://127.0.0.1:" + std::to_string(inn.port()) + "\nNewsPipeline=" +
              std::to_string(way.depth) + "\nNewsConnections=" + std::to_string(way.connections) + "\n";
  }
  WriteTextFile(board + "/tessary.cfg", config);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  std::string dir = fs::temp_directory_path().string();
  // Pipelining depth and connections of each way over NNTP.
  std::vector<std::pair<int, int>> nntp_ways = {{1, 1}, {4, 1}, {16, 1}, {64, 1}, {16, 2}, {16, 4}, {64, 4}};
  bool wire_format = false;
  std::string perf;  // --perf FILE: one more run of the last depth under perf record
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--wire") wire_format = true;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--wire") {
      --i;
      continue;
    }
    if (option == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    if (option == "--dir") dir = argv[i + 1];
    if (option == "--perf") perf = argv[i + 1];
    if (option == "--ways") {
      nntp_ways.clear();
      std::stringstream list(argv[i + 1]);
      for (std::string way; std::getline(list, way, ',');) {
        std::size_t colon = way.find(':');
        int connections = colon == std::string::npos ? 1 : std::atoi(way.c_str() + colon + 1);
        nntp_ways.emplace_back(std::max(1, std::atoi(way.c_str())), std::max(1, connections));
      }
    }
  }
  std::string missing = PrivateNewsServer::MissingPiece();
  if (!missing.empty()) {
    std::fprintf(stderr, "news_bench cannot run: %s\n", missing.c_str());
    return 2;
  }
  PrivateNewsServer inn;
  if (!wire_format) inn.StoreNativeFormat();
  std::string why;
  if (!inn.Start(&why)) {
    std::fprintf(stderr, "news_bench: INN did not start: %s\n", why.c_str());
    return 1;
  }
  Progress("making " + std::to_string(kGroups) + " groups and posting " + std::to_string(kArticles) + " articles");
  std::vector<std::string> articles;
  BoardLayout layout;
  std::mt19937 random(7);
  // INN dates articles itself: a Date the generator fixed would age past its cutoff.
  static const std::regex date_line("\nDate: [^\n]*");
  for (int g = 1; g <= kGroups; ++g) {
    if (!inn.NewGroup(AreaName(g))) {
      std::fprintf(stderr, "news_bench: INN refused the group %s\n", AreaName(g).c_str());
      return 1;
    }
  }
  for (int n = 1; n <= kArticles / kGroups; ++n) {
    for (int g = 1; g <= kGroups; ++g) articles.push_back(std::regex_replace(MakeArticle(g, n, layout, random), date_line, ""));
  }
  Clock::time_point posting = Clock::now();
  if (!PostArticles(inn.port(), articles, &why)) {
    std::fprintf(stderr, "news_bench: %s\n", why.c_str());
    return 1;
  }
  Progress("posted in " + std::to_string(std::chrono::duration<double>(Clock::now() - posting).count()) + " s");

  const std::string board = dir + "/news-bench-board";
  fs::remove_all(board);
  for (const char* sub : {"/system", "/user/JOE", "/tmp"}) fs::create_directories(board + sub);
  Written(BenchBoard(board).WriteStatic("%A@bench.example (%W)"), board + "/system/static");
  WriteStubPacker(board + "/bin");
  const std::string door = (fs::path(fs::read_symlink("/proc/self/exe")).parent_path() / "tessary").string();

  std::vector<Way> ways{{"spool directory", 0, 1, {}, {}, ""}};
  for (auto [depth, connections] : nntp_ways) {
    ways.push_back({"NNTP, depth " + std::to_string(depth) + ", " + std::to_string(connections) +
                        (connections == 1 ? " connection" : " connections"),
                    depth, connections, {}, {}, ""});
  }
  for (int round = 0; round < rounds; ++round) {
    for (Way& way : ways) {
      Configure(board, inn, way);
      double cpu = 0;
      double seconds = RunDoor(board, door, cpu);
      if (seconds < 0) {
        std::fprintf(stderr, "news_bench: the door's run failed (%s); see %s/tessary.log\n", way.name.c_str(),
                     board.c_str());
        return 1;
      }
      way.times.push_back(seconds);
      way.cpus.push_back(cpu);
      std::ifstream size(board + "/tmp/packed.size");
      std::getline(size, way.packed);
    }
    Progress("round " + std::to_string(round + 1) + " of " + std::to_string(rounds));
  }
  if (!perf.empty()) {
    double cpu = 0;
    Configure(board, inn, ways.back());
    RunDoor(board, door, cpu, perf);
  }
  std::printf("%s articles in %d groups from a private INN on 127.0.0.1 (%s spool), QWK download, screen "
              "/dev/null, median of %d rounds\n",
              "10,000", kGroups, wire_format ? "wire-format" : "native", rounds);
  std::printf("%-36s %10s %9s %10s %14s\n", "read from", "seconds", "ratio", "door CPU", "MESSAGES.DAT");
  for (const Way& way : ways) {
    std::printf("%-36s %10.3f %9.2f %10.3f %14s\n", way.name.c_str(), way.Median(), way.Median() / ways[0].Median(),
                way.Cpu(), way.packed.c_str());
  }
  fs::remove_all(board);
  return 0;
}
