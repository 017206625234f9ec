// The lightest stand-in for the command interpreter and Waffle's news and mail
// programs together: given "/C RNews.Exe -v < file" (or RMail.Exe) as its one
// argument, it opens the file after "<", reads it to the end and exits 0. The
// reply import benchmark points COMSPEC here, so that what it measures is the
// door's own work plus starting a program per reply.
#include <cstring>
#include <string>
#include <string_view>

#include "platform/dos_dir.h"
#include "platform/dos_file.h"

int main(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) tail += std::string(i > 1 ? " " : "") + argv[i];
  std::size_t mark = tail.find('<');
  if (mark == std::string::npos) return 1;
  std::string_view path = std::string_view(tail).substr(mark + 1);
  while (!path.empty() && path.front() == ' ') path.remove_prefix(1);
  while (!path.empty() && path.back() == ' ') path.remove_suffix(1);
  DosStream* in = DosOpen(path, "rb");
  if (in == nullptr) return 2;
  char buffer[4096];
  while (DosRead(in, buffer, sizeof buffer) > 0) {
  }
  DosClose(in);
  return 0;
}
