// A seeded news spool for benchmarks: message files spread over areas, with the
// forums file, static file and join file that describe them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

struct SpoolLayout {
  /// Root of the board: system/, user/<user>/ and news/ are made under it.
  std::string root;
  int areas = 1;
  int messages = 1000;
  /// Join lines of areas the forums file does not carry.
  int extra_join_lines = 0;
  std::string user = "JOE";
  uint32_t seed = 1;
};

/// Writes the spool; message numbers are shuffled over the areas so that the
/// directory order says nothing about the numbers. Returns the static file's path.
inline std::string GenerateSpool(const SpoolLayout& layout) {
  namespace fs = std::filesystem;
  std::mt19937 random(layout.seed);
  fs::create_directories(layout.root + "/system");
  fs::create_directories(layout.root + "/user/" + layout.user);
  std::ofstream forums(layout.root + "/system/forums");
  forums << "DEFAULT /dir=" << layout.root << "/news\n";
  std::ofstream join(layout.root + "/user/" + layout.user + "/JOIN");
  std::vector<std::string> dirs;
  for (int a = 0; a < layout.areas; ++a) {
    std::string name = "bench.area" + std::to_string(a);
    forums << name << " /qn=a" << a << "\n";
    join << name << " 0\n";
    dirs.push_back(layout.root + "/news/bench/area" + std::to_string(a));
    fs::create_directories(dirs.back());
  }
  for (int j = 0; j < layout.extra_join_lines; ++j) join << "gone.group" << j << " " << j << "\n";
  std::vector<int> numbers(static_cast<size_t>(layout.messages));
  for (int m = 0; m < layout.messages; ++m) numbers[static_cast<size_t>(m)] = m + 1;
  std::shuffle(numbers.begin(), numbers.end(), random);
  const std::string body = "From: bench@example\nSubject: bench\n\nbody\n";
  for (int m = 0; m < layout.messages; ++m) {
    int number = numbers[static_cast<size_t>(m)];
    std::ofstream(dirs[static_cast<size_t>(m % layout.areas)] + "/" + std::to_string(number)) << body;
  }
  std::string static_file = layout.root + "/system/static";
  std::ofstream(static_file) << "user: " << layout.root << "/user\nforums: forums\n";
  return static_file;
}
