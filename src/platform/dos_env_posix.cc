/*
 * Wraps the process environment and error texts, keeps the last error number noted, and estimates
 * free memory. Both heap figures come from AvailableMemory and pass through Cap to fit 32 bits.
 */
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos_env.h"

namespace {
// One value for the whole process; a later success does not reset it.
int last_error = 0;

uint64_t AvailableMemory() {
  // What the program could still get: the memory the system has available,
  // limited by the address-space limit if one is set.
  uint64_t available = 0;
  if (FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[128];
    while (std::fgets(line, sizeof line, f)) {
      unsigned long long kb = 0;
      // sscanf returns 1 only on the line with this label; its figure counts units of 1024 bytes.
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        available = kb * 1024ULL;
        break;
      }
    }
    std::fclose(f);
  }
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    struct mallinfo2 info = mallinfo2();
    uint64_t used = info.arena + info.hblkhd;
    // The comparison keeps the unsigned subtraction from wrapping when usage has reached the
    // limit.
    uint64_t room = limit.rlim_cur > used ? limit.rlim_cur - used : 0;
    if (room < available) available = room;
  }
  return available;
}

// 5 GiB becomes 4294967295; a bare cast would leave 1 GiB.
uint32_t Cap(uint64_t v) { return v > 0xFFFFFFFFULL ? 0xFFFFFFFFU : static_cast<uint32_t>(v); }
}  // namespace

std::optional<std::string> DosGetEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void DosSetEnv(std::string_view name, std::optional<std::string_view> value) {
  std::string n(name);
  if (value) {
    setenv(n.c_str(), std::string(*value).c_str(), 1);
  } else {
    unsetenv(n.c_str());
  }
}

std::string DosErrorText(int error_number) { return std::strerror(error_number); }

int DosLastError() { return last_error; }
void DosNoteError(int error_number) { last_error = error_number; }

uint32_t DosHeapFree() { return Cap(AvailableMemory()); }
uint32_t DosHeapLargest() { return Cap(AvailableMemory()); }
