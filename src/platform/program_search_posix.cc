/*
 * Turns a program name into the path of a usable file. FindProgramFile looks in a single directory
 * when the name carries a separator, and otherwise walks the search list and takes the first hit;
 * FindOnPath walks PATH alone. Both leave the file test to SpawnFindFile and return an empty
 * string when nothing matches.
 */
#include "platform/program_search.h"

#include <string_view>

#include "platform/dos_dir.h"
#include "platform/dos_env.h"
#include "platform/dos_name.h"
#include "platform/spawn.h"

namespace {

bool EndsWithIgnoringCase(const std::string& text, std::string_view ending) {
  return text.size() >= ending.size() &&
         DosSameName(std::string_view(text).substr(text.size() - ending.size()), ending);
}

// The program under its own name, or for NAME.EXE and NAME.COM under NAME:
// a Unix program can stand in for the DOS one.
std::string FindIn(const std::string& dir, const std::string& name) {
  // A batch file needs no execute permission, since /bin/sh runs it; other names do.
  std::string found = SpawnFindFile(dir, name, !IsBatchName(name));
  if (!found.empty()) return found;
  if (EndsWithIgnoringCase(name, ".exe") || EndsWithIgnoringCase(name, ".com")) {
    // SORT.EXE loses its last four characters and is tried as SORT.
    return SpawnFindFile(dir, name.substr(0, name.size() - 4), true);
  }
  return "";
}

std::vector<std::string> PathDirectories() {
  std::vector<std::string> dirs;
  std::string path = DosGetEnv("PATH").value_or("");
  for (size_t start = 0; start <= path.size();) {
    size_t colon = path.find(':', start);
    if (colon == std::string::npos) colon = path.size();
    // Empty entries are dropped: "/bin::/usr/bin" yields two directories, and FindOnPath relies on
    // this when it calls back().
    if (colon > start) dirs.push_back(path.substr(start, colon - start));
    start = colon + 1;
  }
  return dirs;
}

}  // namespace

bool IsBatchName(const std::string& name) { return EndsWithIgnoringCase(name, ".bat"); }

std::vector<std::string> ProgramSearchDirectories() {
  std::vector<std::string> dirs{""};
  std::vector<std::string> path = PathDirectories();
  dirs.insert(dirs.end(), path.begin(), path.end());
  // Installed, the batch files live in share/tessary/batch beside bin.
  std::string own = SpawnOwnDirectory();
  if (!own.empty()) {
    dirs.push_back(own);
    dirs.push_back(own + "/../share/tessary/batch");
  }
  return dirs;
}

std::string FindProgramFile(const std::string& written) {
  std::string name = written;
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) {
    // For "/SORT" the slash is at index 0 and the part before it is empty, so the root is named
    // outright.
    std::string dir = slash == 0 ? "/" : DosResolvePath(name.substr(0, slash));
    return FindIn(dir, name.substr(slash + 1));
  }
  for (const std::string& dir : ProgramSearchDirectories()) {
    std::string found = FindIn(dir, name);
    if (!found.empty()) return found;
  }
  return "";
}

std::string FindOnPath(const std::string& name) {
  for (const std::string& dir : PathDirectories()) {
    std::string file = dir.back() == '/' ? dir + name : dir + "/" + name;
    // SpawnFindFile falls back to ignoring case, so only a result equal to the path built here is
    // exact.
    if (SpawnFindFile(dir, name, true) == file) return file;  // the exact name only
  }
  return "";
}
