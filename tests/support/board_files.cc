/*
 * Wraps POSIX and stream calls into small operations that report failure by their result, or,
 * where they return nothing, mostly pass over it. WriteFile falls back on MakeDirs, WriteScript
 * builds on WriteFile, and ScopedTempDir cleans up through RemoveTree. MachineLock stands apart:
 * it holds a descriptor whose flock keeps other processes out until it is closed.
 */
#include "support/board_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

ScopedTempDir::ScopedTempDir(const std::string& base, const std::string& prefix) {
  const char* tmpdir = std::getenv("TMPDIR");
  // A given base wins, then a TMPDIR that is set and not empty, then /tmp.
  std::string under = !base.empty() ? base : tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  std::string pattern = under + "/" + prefix + "XXXXXX";
  // mkdtemp overwrites the six X's in place, so it needs a writable buffer. A constructor has no
  // result to fail with, hence the abort.
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) std::abort();
  path_ = made;
}

ScopedTempDir::~ScopedTempDir() { RemoveTree(path_); }

void MakeDirs(const std::string& path) {
  // Each pass makes one longer prefix: "/tmp/x/y" tries "/tmp", "/tmp/x", then the whole path when
  // find returns npos. Errors are ignored because a prefix that already exists is the usual case.
  for (std::size_t pos = 1; pos != std::string::npos;) {
    pos = path.find('/', pos + 1);
    mkdir(path.substr(0, pos).c_str(), 0777);
  }
}

void RemoveTree(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a link to a directory is unlinked and its target left alone.
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    // A test may have taken away the directory's permissions; without them its entries could not
    // be listed or removed.
    chmod(path.c_str(), 0700);
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        RemoveTree(path + "/" + name);
      }
      closedir(d);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

bool WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The parent directories are made only when they are missing: a generated
  // board writes many files into each directory.
  std::size_t slash = path.find_last_of('/');
  if (!out && slash != std::string::npos && slash > 0) {
    MakeDirs(path.substr(0, slash));
    out.clear();
    out.open(path, std::ios::binary | std::ios::trunc);
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then, as on a full disk, still makes
  // the result false.
  out.close();
  return static_cast<bool>(out);
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // An empty file yields "", not nullopt: the insertion then sets a fail bit on text, but str()
  // ignores it.
  text << in.rdbuf();
  return text.str();
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    closedir(d);
  }
  // readdir gives no fixed order. The sort is by bytes, so "10" comes before "2".
  std::sort(names.begin(), names.end());
  return names;
}

void WriteScript(const std::string& path, const std::string& body) {
  WriteFile(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

std::string WithoutCarriageReturns(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

bool MachineLock::Acquire(int wait_s) {
  // Close-on-exec keeps a program started meanwhile from inheriting the descriptor and holding the
  // lock after Release.
  if (fd_ < 0) fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait_s);
  while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // The deadline is looked at only after a failed try, so a wait of 0 still makes one attempt.
    // Releasing here makes held() false after a timeout.
    if (std::chrono::steady_clock::now() > deadline) {
      Release();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void MachineLock::Release() {
  if (fd_ < 0) return;
  close(fd_);  // gives the lock back
  fd_ = -1;
}
