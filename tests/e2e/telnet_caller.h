// A caller on a telnet connection over 127.0.0.1, for end-to-end runs of the
// real door started from a DOOR32.SYS that names the connection's socket as
// descriptor 3. The caller's side speaks telnet as a terminal program would:
// it answers the door's offers (binary both ways, the door echoing and
// suppressing go-ahead), refuses the rest, doubles FFh going out and takes
// commands out of what comes in, for its keys and for the ZMODEM program it
// runs alike.
//
//   TelnetCaller caller;
//   caller.Start({"--door32", dir / "DOOR32.SYS"}, dir.path(), env);
//   ASSERT_TRUE(caller.WaitFor("Selection"));
//   caller.Send("q");
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

class TelnetCaller {
 public:
  /// Makes the connection: a listening socket on 127.0.0.1, a free port.
  /// Without binary the caller refuses binary both ways and speaks plain
  /// telnet: a CR it sends goes out as CR NUL, one it receives loses its NUL.
  explicit TelnetCaller(bool binary = true);
  ~TelnetCaller();
  TelnetCaller(const TelnetCaller&) = delete;
  TelnetCaller& operator=(const TelnetCaller&) = delete;

  /// Starts TESSARY_BINARY with the door's end of the connection as descriptor
  /// 3, standard input /dev/null, in cwd, with extra environment entries.
  bool Start(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env);
  /// Types keys: FFh goes out as IAC IAC.
  void Send(std::string_view keys);
  /// Sends bytes as they are: telnet commands of the caller's own.
  void SendRaw(std::string_view bytes);
  /// Reads until text appears (in what the door sent, commands taken out)
  /// after the end of the previous match; false on timeout.
  bool WaitFor(std::string_view text, int timeout_ms = 10000);
  /// Reads for a while; what arrived (commands taken out) in that time.
  std::string ReadFor(int ms);
  /// Everything received from the door so far, commands taken out.
  const std::string& Received() const { return received_; }
  /// The commands the door sent (IAC verb option, three bytes each), in order.
  const std::string& Commands() const { return commands_; }
  /// Runs a program (rz, sz) in cwd on the caller's end, relaying it over
  /// the connection in telnet form; its exit code, or -1 after timeout_ms.
  int RunProgram(const std::vector<std::string>& argv, const std::string& cwd, int timeout_ms);
  /// Waits for the door to end; its exit code, or -1 (killed) after the timeout.
  int WaitExit(int timeout_ms = 20000);
  /// The door's standard output and error.
  std::string LocalOutput() const;

 private:
  // Takes bytes from the connection: data to data, answers to the connection.
  void Take(const char* bytes, std::size_t size, std::string& data);
  void SendAll(int fd, std::string_view bytes);
  void ReadAvailable(int wait_ms);

  int line_ = -1;
  int door_end_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int exit_code_ = -1;
  std::string received_, commands_;
  std::size_t matched_ = 0;
  // Telnet reading state, carried between reads.
  int state_ = 0;
  unsigned char verb_ = 0;
  bool after_cr_ = false;
  bool agreed_[2][256] = {};
  bool binary_;
  ScopedTempDir outputs_;
};
