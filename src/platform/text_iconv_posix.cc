/*
 * Converts through iconv with one cached descriptor per upper-cased character set name. Each call
 * resets the descriptor, converts into a buffer that grows on demand, flushes, and trims the
 * result.
 */
#include "platform/text_iconv.h"

#include <iconv.h>

#include <cerrno>
#include <map>

#include "platform/ascii_fold.h"

namespace {

// One conversion descriptor per source set for the whole run: opening one
// reads the C library's tables, which costs more than converting a message.
struct Converters {
  std::map<std::string, iconv_t> open;
  ~Converters() {
    for (auto& entry : open) {
      if (entry.second != reinterpret_cast<iconv_t>(-1)) iconv_close(entry.second);
    }
  }
};

iconv_t ConverterFor(std::string_view charset) {
  static Converters converters;
  static std::string name;
  name.assign(charset);
  for (char& c : name) c = AsciiUpper(c);
  auto found = converters.open.find(name);
  if (found != converters.open.end()) return found->second;
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  // A failed open is cached too, so an unknown set is not looked up again.
  converters.open.emplace(name, cd);
  return cd;
}

}  // namespace

bool ConvertToUtf8(std::string_view charset, std::string_view bytes, std::string& out) {
  iconv_t cd = ConverterFor(charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // An earlier call that failed midway may have left shift state behind; this clears it.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out.assign(bytes.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* to = out.data();
  std::size_t to_left = out.size();
  while (in_left > 0) {
    if (iconv(cd, &in, &in_left, &to, &to_left) != static_cast<std::size_t>(-1)) continue;
    // Only a full buffer is retried; invalid or truncated input ends here.
    if (errno != E2BIG) return false;
    // Resizing may move the storage, so the write position is kept as an offset.
    std::size_t used = static_cast<std::size_t>(to - out.data());
    out.resize(out.size() * 2);
    to = out.data() + used;
    to_left = out.size() - used;
  }
  if (iconv(cd, nullptr, nullptr, &to, &to_left) == static_cast<std::size_t>(-1)) return false;
  out.resize(static_cast<std::size_t>(to - out.data()));
  return true;
}
