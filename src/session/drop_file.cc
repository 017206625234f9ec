#include "session/drop_file.h"

#include <cerrno>
#include <cstring>

#include "base/activity_log.h"
#include "base/ascii_case.h"
#include "base/door_session.h"
#include "platform/dos_file.h"
#include "platform/fossil.h"
#include "session/command_line.h"

DropFileState DropFile;

namespace {

// Minutes and line speeds are held in 16 bits, as /T and /B hold them.
constexpr long kMost16 = 32767;
// Node numbers end the work directories' names, as /N does: three digits.
constexpr long kMostNode = 999;
// No drop file the door reads has more lines than this; more are not read.
constexpr int kMostLines = 128;

const char* KindName(DropFileKind kind) { return kind == DropFileKind::kDoorSys ? "DOOR.SYS" : "DOOR32.SYS"; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// A whole line holding one decimal number (blanks around it, a sign allowed).
bool ReadWhole(std::string_view text, long& value) {
  text = Trimmed(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  return true;
}

class Reader {
 public:
  Reader(DropFileKind kind, const std::vector<std::string>& lines) : kind_(kind), lines_(lines) {}

  const DropFileFault& Fault() const { return fault_; }
  bool Failed() const { return !fault_.What.empty(); }

  // The text of a line (from 1); a fault when the file stops before it.
  std::string_view Text(int number, const char* what) {
    if (Failed()) return {};
    if (number > static_cast<int>(lines_.size())) {
      Fail(number, std::string("missing (") + what + "); the file ends after line " +
                       std::to_string(lines_.size()) + ", a " + KindName(kind_) + " has " +
                       (kind_ == DropFileKind::kDoorSys ? "52" : "11"));
      return {};
    }
    return Trimmed(lines_[static_cast<std::size_t>(number - 1)]);
  }

  long Number(int number, const char* what, long lowest, long highest) {
    std::string_view text = Text(number, what);
    if (Failed()) return 0;
    long value = 0;
    if (!ReadWhole(text, value)) {
      Fail(number, std::string(what) + " \"" + std::string(text) + "\" is not a number");
    } else if (value < lowest || value > highest) {
      Fail(number, std::string(what) + " " + std::to_string(value) + " is out of range (" +
                       std::to_string(lowest) + " to " + std::to_string(highest) + ")");
    }
    return value;
  }

  void Fail(int number, std::string what) {
    if (!Failed()) fault_ = {number, std::move(what)};
  }

 private:
  DropFileKind kind_;
  const std::vector<std::string>& lines_;
  DropFileFault fault_;
};

void ReadNames(Reader& in, DropFileCall& call, int real_name_line, int alias_line) {
  call.RealNameLine = real_name_line;
  call.AliasLine = alias_line;
  call.RealName = in.Text(real_name_line, "the caller's real name");
  call.Alias = in.Text(alias_line, "the caller's alias");
}

// DOOR32.SYS: comm type, handle, baud, board, record, real name, alias,
// security, minutes left, emulation, node.
void ReadDoor32(Reader& in, DropFileCall& call) {
  long type = in.Number(1, "comm type", 0, 2);
  std::string_view handle = in.Text(2, "the line's handle");
  if (in.Failed()) return;
  if (type != 0) {
    long fd = 0;
    const bool number = ReadWhole(handle, fd) && fd >= 0;
    if (type == 2 && number) {
      call.Line = "telnet:" + std::to_string(fd);
    } else if (type == 1 && number) {
      call.Line = "fd:" + std::to_string(fd);
    } else if (type == 1 && handle.rfind("/dev/", 0) == 0 && handle.find("/../") == std::string_view::npos) {
      call.Line = handle;
    } else {
      in.Fail(2, "handle \"" + std::string(handle) + "\" is not " +
                     (type == 2 ? "a socket's descriptor number" : "a descriptor number or a /dev/ device"));
      return;
    }
    call.Port = 1;
  }
  long baud = in.Number(3, "baud rate", 0, 999999999);
  if (!in.Failed() && type == 1 && baud == 0) in.Fail(3, "baud rate 0 on a serial line");
  // A telnet connection has no line speed; it is as fast as the door counts.
  if (baud == 0 || baud > kMost16) baud = kMost16;
  call.Bps = static_cast<int16_t>(baud);
  ReadNames(in, call, 6, 7);
  call.Minutes = static_cast<int16_t>(in.Number(9, "time left in minutes", 0, kMost16));
  call.Node = std::to_string(in.Number(11, "node number", 0, kMostNode));
}

// DOOR.SYS: COMn: on line 1, baud on 2, node on 4, the real name on 10, the
// minutes left on 19, the alias on 36.
void ReadDoorSys(Reader& in, DropFileCall& call) {
  std::string_view port = in.Text(1, "the COM port");
  if (in.Failed()) return;
  long com = -1;
  if (port.size() >= 4 && EqualFolded(port.substr(0, 3), "COM")) {
    std::string_view digits = port.substr(3);
    if (!digits.empty() && digits.back() == ':') digits.remove_suffix(1);
    if (!ReadWhole(digits, com) || digits.empty() || digits.front() < '0' || digits.front() > '9') com = -1;
  }
  if (com < 0 || com > 99) {
    in.Fail(1, "\"" + std::string(port) + "\" is not a COM port from COM0: to COM99:");
    return;
  }
  call.Port = static_cast<int16_t>(com);
  long baud = in.Number(2, "baud rate", 0, 999999999);
  if (!in.Failed() && com != 0 && baud == 0) in.Fail(2, "baud rate 0 on a remote line");
  call.Bps = static_cast<int16_t>(baud > kMost16 ? kMost16 : baud);
  call.Node = std::to_string(in.Number(4, "node number", 0, kMostNode));
  call.Minutes = static_cast<int16_t>(in.Number(19, "time left in minutes", 0, kMost16));
  ReadNames(in, call, 10, 36);
}

// The fault line as the door shows it, naming the file and the line.
std::string FaultLine(int line, std::string what) {
  // The file's text is shown in the log: no control character of it goes there.
  for (char& c : what) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  std::string shown = "Drop file " + DropFile.Path;
  if (line > 0) shown += " line " + std::to_string(line);
  return shown + ": " + what;
}

// The file's lines; false (with the fault line in problem) when it cannot be read.
bool ReadLines(std::vector<std::string>& lines, std::string& problem) {
  DosFile file(DosOpen(DropFile.Path, "rb"));
  if (file == nullptr) {
    problem = FaultLine(0, std::string("cannot be read (") + std::strerror(errno) + ")");
    return false;
  }
  std::string line;
  char piece[256];
  while (static_cast<int>(lines.size()) < kMostLines && DosGets(file.get(), piece, sizeof piece)) {
    line += piece;
    if (line.back() != '\n') continue;
    line.pop_back();
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty() && static_cast<int>(lines.size()) < kMostLines) lines.push_back(line);
  return true;
}

[[noreturn]] void FatalFault(const std::string& problem, int error_number) {
  // The error numbers line names the fault's kind, not what some call before left.
  errno = error_number;
  Fatal(problem);
}

}  // namespace

DropFileFault ParseDropFile(DropFileKind kind, const std::vector<std::string>& lines, DropFileCall& call) {
  call = DropFileCall{};
  Reader in(kind, lines);
  if (kind == DropFileKind::kDoorSys) {
    ReadDoorSys(in, call);
  } else {
    ReadDoor32(in, call);
  }
  return in.Fault();
}

bool TakeDropFileArgument(int argc, const char* const* argv, int& i) {
  std::string_view arg = argv[i];
  DropFileKind kind = DropFileKind::kNone;
  std::string_view name;
  for (auto [option, option_kind] : {std::pair{"--door32", DropFileKind::kDoor32}, {"--doorsys", DropFileKind::kDoorSys}}) {
    std::string_view o = option;
    if (arg == o || (arg.size() > o.size() && arg.substr(0, o.size()) == o && arg[o.size()] == '=')) {
      kind = option_kind;
      name = o;
    }
  }
  if (kind == DropFileKind::kNone) return false;
  DropFile.Kind = kind;
  if (arg.size() > name.size()) {
    DropFile.Path = arg.substr(name.size() + 1);
  } else if (i + 1 < argc) {
    DropFile.Path = argv[++i];
  } else {
    DropFile.Path.clear();
  }
  if (DropFile.Path.empty()) DropFile.Missing = std::string(name) + " needs the drop file's path";
  return true;
}

std::string ReadDropFile(int& error_number) {
  error_number = EINVAL;
  if (!DropFile.Missing.empty()) return DropFile.Missing + " (Use /? for help).";
  DropFileCall& call = DropFile.Call;
  std::vector<std::string> lines;
  std::string problem;
  if (!ReadLines(lines, problem)) {
    error_number = errno;
    return problem;
  }
  DropFileFault fault = ParseDropFile(DropFile.Kind, lines, call);
  if (!fault.What.empty()) return FaultLine(fault.Line, fault.What);
  DoorSession& s = Session;
  s.Port = call.Port;
  s.Bps = call.Bps;
  s.MinutesAllowed = call.Minutes;
  s.NodeSuffix.Set(call.Node);
  s.RealName.Set(call.RealName.empty() ? call.Alias : call.RealName);
  if (!call.Line.empty()) FossilAssignLine(1, call.Line);
  if (call.Port > 0) {
    std::string line_fault = FossilLineFault(call.Port);
    if (!line_fault.empty()) return FaultLine(DropFile.Kind == DropFileKind::kDoorSys ? 1 : 2, line_fault);
  }
  return "";
}

std::string PickDropFileUser() {
  const DropFileCall& call = DropFile.Call;
  const bool by_name = Session.DropFileUser == kDropFileUserName;
  const std::string& id = by_name ? call.RealName : call.Alias;
  const int line = by_name ? call.RealNameLine : call.AliasLine;
  // The user id names the caller's directory: the rule of /U holds for it.
  if (id.empty()) return FaultLine(line, by_name ? "the real name is empty" : "the alias is empty");
  if (id.size() >= Session.UserId.kCapacity || !IsSafeUserId(id)) {
    return FaultLine(line, "\"" + id + "\" cannot be a user id (at most 25 characters, no / \\ :, not beginning with a dot)");
  }
  Session.UserId.Set(id);
  return "";
}

void TakeDropFile() {
  if (DropFile.Kind == DropFileKind::kNone) return;
  int error_number = 0;
  std::string problem = ReadDropFile(error_number);
  if (!problem.empty()) FatalFault(problem, error_number);
}

void ChooseDropFileUser() {
  if (DropFile.Kind == DropFileKind::kNone) return;
  std::string problem = PickDropFileUser();
  if (!problem.empty()) FatalFault(problem, EINVAL);
}
