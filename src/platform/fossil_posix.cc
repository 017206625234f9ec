#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/ascii_fold.h"
#include "platform/fossil.h"
#include "platform/fossil_line.h"
#include "platform/idle_sources.h"
#include "platform/line_protocol.h"

namespace {

constexpr uint16_t kSignature = 0x1954;
constexpr uint16_t kRevisionAndTop = (5 << 8) | 0x1B;  // revision 5, functions up to 1Bh

bool IsSocket(int fd) {
  struct stat st{};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

std::map<int, std::string> assigned_lines;

// The line named for COMn in the FOSSIL setting, e.g.
//   FOSSIL="COM1=/dev/ttyS0 COM2=fd:3 COM3=stdio COM4=telnet:3"
std::string LineFor(int port) {
  auto assigned = assigned_lines.find(port + 1);
  if (assigned != assigned_lines.end()) return assigned->second;
  const char* setting = std::getenv("FOSSIL");
  if (setting == nullptr) return "";
  std::string all(setting), want = "COM" + std::to_string(port + 1) + "=";
  std::size_t at = 0;
  while (at < all.size()) {
    std::size_t end = all.find_first_of(" \t", at);
    if (end == std::string::npos) end = all.size();
    std::string entry = all.substr(at, end - at);
    if (entry.size() > want.size()) {
      bool same = true;
      for (std::size_t i = 0; i < want.size() && same; ++i) {
        same = AsciiUpper(entry[i]) == want[i];
      }
      if (same) return entry.substr(want.size());
    }
    at = end + 1;
  }
  return "";
}

// The descriptor of "fd:N" (or of a protocol's "NAME:N"), or -1.
int DescriptorOf(const std::string& line) {
  std::size_t colon = line.find(':');
  if (colon == std::string::npos) return -1;
  std::string digits = line.substr(colon + 1);
  if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  return std::atoi(digits.c_str());
}

// The protocol a line names before its descriptor ("telnet:3"), or "".
std::string ProtocolOf(const std::string& line) {
  std::size_t colon = line.find(':');
  if (colon == std::string::npos || line[0] == '/') return "";
  std::string name = line.substr(0, colon);
  return IsLineProtocol(name) ? name : "";
}

std::unique_ptr<FossilLine> OpenLine(const std::string& line) {
  if (std::string protocol = ProtocolOf(line); !protocol.empty()) {
    int fd = DescriptorOf(line);
    if (fd < 0 || fcntl(fd, F_GETFD) < 0 || !IsSocket(fd)) return nullptr;
    // Only the relay's end ever reaches a child.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    std::unique_ptr<FossilLine> adopted = AdoptSocketLine(fd, fd, line);
    adopted->SetProtocol(MakeLineProtocol(protocol));
    return adopted;
  }
  if (line == "stdio") {
    ConsoleDetachForLine();
    if (IsSocket(STDIN_FILENO)) return AdoptSocketLine(STDIN_FILENO, STDOUT_FILENO, "stdio");
    return AdoptTerminalLine(STDIN_FILENO, STDOUT_FILENO, "stdio");
  }
  if (line.rfind("fd:", 0) == 0) {
    int fd = DescriptorOf(line);
    if (fd < 0) return nullptr;
    int flags = fcntl(fd, F_GETFD);
    if (flags < 0) return nullptr;
    // Transfer programs reach the line through this same descriptor.
    fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
    if (IsSocket(fd)) return AdoptSocketLine(fd, fd, line);
    return AdoptTerminalLine(fd, fd, line);
  }
  if (line.empty() || line[0] != '/') return nullptr;
  return OpenDeviceLine(line);
}

// The Linux line driver: each COM port of the FOSSIL setting is one line.
class LineDriver : public FossilDriver {
 public:
  void Interrupt(FossilRegisters& r) override {
    // The probes behind a call (a modem ioctl on a pty, say) must not leave
    // their error numbers behind; a line found gone leaves EIO, the number a
    // fatal lost carrier then ends with.
    int saved_errno = errno;
    Dispatch(r);
    errno = last_ != nullptr && last_->Gone() ? EIO : saved_errno;
  }

  int WaitDescriptor() const { return last_ && !last_->Gone() ? last_->InputDescriptor() : -1; }
  void Forget() {
    lines_.clear();
    last_ = nullptr;
  }

 private:
  void Dispatch(FossilRegisters& r) {
    int port = r.dx;
    uint8_t function = static_cast<uint8_t>(r.ax >> 8);
    if (function == 0x04) {
      Initialise(port, r);
      return;
    }
    auto it = lines_.find(port);
    if (it == lines_.end()) {
      r.ax = function == 0x0C ? 0xFFFF : 0;
      return;
    }
    FossilLine& line = *it->second;
    switch (function) {
      case 0x01:
        line.Transmit(static_cast<uint8_t>(r.ax));
        r.ax = Status(line);
        break;
      case 0x02: {
        int byte = line.Receive();
        r.ax = byte < 0 ? 0x8000 : static_cast<uint16_t>(byte);
        break;
      }
      case 0x03:
        r.ax = Status(line);
        break;
      case 0x05:
        line.Release();
        setenv("FOSSIL_LINE", line.ChildName().c_str(), 1);
        break;
      case 0x06:
        line.SetDtr((r.ax & 0xFF) != 0);
        break;
      case 0x0B: {
        const auto byte = static_cast<uint8_t>(r.ax);
        r.ax = line.TransmitNoWait(&byte, 1) == 1 ? 1 : 0;
        break;
      }
      case 0x09:
        line.PurgeOutput();
        break;
      case 0x0A:
        line.PurgeInput();
        break;
      case 0x0C: {
        int byte = line.Peek();
        r.ax = byte < 0 ? 0xFFFF : static_cast<uint16_t>(byte);
        break;
      }
      case 0x19:
        // A write block takes what the line has room for and never waits.
        r.ax = r.block == nullptr ? 0 : static_cast<uint16_t>(line.TransmitNoWait(r.block, r.cx));
        break;
      default:
        break;
    }
  }

  void Initialise(int port, FossilRegisters& r) {
    IgnoreLineSignals();
    auto it = lines_.find(port);
    if (it == lines_.end()) {
      std::unique_ptr<FossilLine> line = OpenLine(LineFor(port));
      if (!line) {
        r.ax = 0;  // no driver answers for this port
        return;
      }
      it = lines_.emplace(port, std::move(line)).first;
    }
    FossilLine& line = *it->second;
    line.TakeUp();
    last_ = &line;
    setenv("FOSSIL_LINE", line.ChildName().c_str(), 1);
    r.ax = kSignature;
    r.bx = kRevisionAndTop;
  }

  static uint16_t Status(FossilLine& line) {
    uint16_t status = 0x6008;  // output buffer empty, AL bit 3 always set
    // The carrier look reads what waits, so one poll gives both bits.
    if (line.Carrier()) status |= 0x0080;
    if (line.Waiting()) status |= 0x0100;
    return status;
  }

  std::map<int, std::unique_ptr<FossilLine>> lines_;
  FossilLine* last_ = nullptr;
};

LineDriver line_driver;
FossilDriver* current = &line_driver;

}  // namespace

std::string FossilLineSetting(int port) { return LineFor(port); }

void FossilInstall(FossilDriver* driver) {
  // Each install starts from a driver that has opened nothing.
  line_driver.Forget();
  current = driver ? driver : &line_driver;
}

void FossilAssignLine(int com, const std::string& line) { assigned_lines[com] = line; }

void FossilClearAssignedLines() { assigned_lines.clear(); }

std::string FossilLineFault(int com) {
  const std::string line = LineFor(com - 1);
  const std::string port = "COM" + std::to_string(com);
  if (line.empty()) return port + " has no line in the FOSSIL setting";
  if (line == "stdio") return "";
  if (line[0] == '/') {
    if (access(line.c_str(), R_OK | W_OK) != 0) return line + " cannot be opened (" + std::strerror(errno) + ")";
    return "";
  }
  const std::string protocol = ProtocolOf(line);
  if (protocol.empty() && line.rfind("fd:", 0) != 0) return "\"" + line + "\" is not a line";
  int fd = DescriptorOf(line);
  if (fd < 0) return "\"" + line + "\" does not end in a descriptor number";
  if (fcntl(fd, F_GETFD) < 0) return "descriptor " + std::to_string(fd) + " is not open";
  if (!protocol.empty() && !IsSocket(fd)) return "descriptor " + std::to_string(fd) + " is not a socket";
  return "";
}

void FossilInterrupt(FossilRegisters& registers) { current->Interrupt(registers); }

int FossilWaitDescriptor() { return current == &line_driver ? line_driver.WaitDescriptor() : -1; }
