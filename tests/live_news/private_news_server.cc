/*
 * Builds a throwaway INN installation under /tmp, runs innd on it and talks to it through INN's
 * own command-line tools. Start picks a port, has WriteTree lay out the files, spawns innd and
 * polls it with ctlinnd until it answers or ends. root_, port_ and pid_ tie the methods together:
 * root_ leads each tool to the right inn.conf, and a positive pid_ means there is a child to stop.
 * The tree has to outlive the server, because even the shutdown command finds innd through it.
 */
#include "live_news/private_news_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "support/board_files.h"

extern char** environ;

namespace {

constexpr char kNewsBin[] = "/usr/lib/news/bin";
constexpr int kStartWaitSeconds = 30;
constexpr int kStopWaitSeconds = 30;
// A port taken by another run between the probe and innd's bind: try another.
constexpr int kStartTries = 3;

// Tests the condition before the clock, so something already true returns at once even with no
// time left. A slow condition can overrun the limit, as the deadline is looked at only between
// calls.
bool WaitUntil(int seconds, const auto& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// True once the child has ended (and is reaped).
bool Reaped(pid_t pid) {
  // WNOHANG gives 0 while the child still runs. ECHILD counts as ended too, so asking again after
  // the child was reaped still gives true.
  int status = 0;
  pid_t got = waitpid(pid, &status, WNOHANG);
  return got == pid || (got < 0 && errno == ECHILD);
}

// The port goes in twice: innd listens on the first, and nnrpd hands posted articles to innd on
// nnrpdpostport, so the two must agree.
std::string InnConf(const std::string& root, int port, bool wire_format) {
  std::string conf =
      // The names the server gives itself; replies' Path lines end in them.
      "domain: tessary.test\n"
      "pathhost: tessary.test\n"
      "server: 127.0.0.1\n"
      "bindaddress: 127.0.0.1\n"
      "port: " + std::to_string(port) + "\n"
      "nnrpdpostport: " + std::to_string(port) + "\n"
      "runasuser: news\n"
      "runasgroup: news\n"
      // The server never mails anyone from a test.
      "mta: \"/bin/false %s\"\n"
      "mailcmd: /bin/false\n"
      "hismethod: hisv6\n"
      "ovmethod: tradindexed\n"
      "enableoverview: true\n"
      // Debian's default: articles are stored as they travel (CR LF, dot-stuffed).
      "wireformat: " + std::string(wire_format ? "true" : "false") + "\n"
      "doinnwatch: false\n"
      "docnfsstat: false\n"
      "pgpverify: false\n"
      // A test machine is busy: the reader must not turn clients away for load.
      "nnrpdloadlimit: 0\n"
      "pathnews: /usr/lib/news\n"
      "pathbin: /usr/lib/news/bin\n"
      "pathfilter: /etc/news/filter\n"
      "pathcontrol: /usr/lib/news/bin/control\n";
  // Each name makes both key and directory: "db" gives "pathdb: <root>/db", and in the next loop
  // "overview" gives "pathoverview: <root>/spool/overview". WriteTree must create the same
  // directories.
  for (const char* dir : {"etc", "db", "run", "log", "tmp", "spool", "http"}) {
    conf += std::string("path") + dir + ": " + root + "/" + dir + "\n";
  }
  for (const char* dir : {"articles", "overview", "incoming", "outgoing", "archive"}) {
    conf += std::string("path") + dir + ": " + root + "/spool/" + dir + "\n";
  }
  return conf;
}

// Uses lchown on the entries, so a symbolic link is changed itself and not its target. An error
// while walking ends the loop and makes the result false.
bool ChownTree(const std::string& root, uid_t uid, gid_t gid) {
  std::error_code ec;
  if (chown(root.c_str(), uid, gid) != 0) return false;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != std::filesystem::end(it);
       it.increment(ec)) {
    if (lchown(it->path().c_str(), uid, gid) != 0) return false;
  }
  return !ec;
}

}  // namespace

std::string NewsProgram(const std::string& name) { return std::string(kNewsBin) + "/" + name; }

// Binding to port 0 lets the kernel choose; getsockname then tells which port it was. Returns 0 on
// failure. The socket is closed before returning, so the port is not reserved.
int FreeLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

// Reports the first obstacle found. Root is also needed by WriteTree, which gives its files to the
// news user.
std::string PrivateNewsServer::MissingPiece() {
  if (geteuid() != 0) return "not running as root (INN runs its server as the news user)";
  for (const std::string& path : {NewsProgram("innd"), NewsProgram("nnrpd"), NewsProgram("ctlinnd"),
                                  NewsProgram("makedbz"), NewsProgram("sm"), NewsProgram("grephistory"),
                                  std::string("/usr/bin/inews")}) {
    if (access(path.c_str(), X_OK) != 0) return path + " is not installed (scripts/need-news.sh installs inn2 and inn2-inews)";
  }
  if (getpwnam("news") == nullptr) return "no user news (Debian's inn2 package makes it)";
  return "";
}

// Take this after Start has succeeded: each try there chooses a new directory and port, so an
// earlier list points at a tree that is gone.
std::vector<std::string> PrivateNewsServer::Environment() const {
  return {"INNCONF=" + inn_conf(), "NNTPSERVER=127.0.0.1", "TESSARY_INEWS_PORT=" + std::to_string(port_)};
}

ProcessResult PrivateNewsServer::Run(const std::string& program, const std::vector<std::string>& args,
                                     int timeout_s) const {
  std::vector<std::string> argv{NewsProgram(program)};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, "/", {"INNCONF=" + inn_conf()}, "", timeout_s);
}

// ctlinnd gives up after 5 seconds, before the outer limit of 10, so a silent server normally
// shows as its failing exit code. NewGroup and Stop leave the same kind of margin.
bool PrivateNewsServer::Answers() const { return Run("ctlinnd", {"-t", "5", "mode"}, 10).exit_code == 0; }

bool PrivateNewsServer::NewGroup(const std::string& group) const {
  return Run("ctlinnd", {"-t", "10", "newgroup", group, "y", "tessary"}).exit_code == 0;
}

// Takes two steps: grephistory turns the Message-ID into a storage token, and sm prints the
// article kept under it. Only the first output line is the token; its newline must not reach sm.
std::string PrivateNewsServer::StoredArticle(const std::string& message_id) const {
  ProcessResult token = Run("grephistory", {message_id});
  if (token.exit_code != 0) return "";
  ProcessResult article = Run("sm", {token.out.substr(0, token.out.find('\n'))});
  return article.exit_code == 0 ? article.out : "";
}

// root_ is set as soon as the directory exists, so after a later failure the destructor still
// finds the tree and removes it.
bool PrivateNewsServer::WriteTree(std::string* why) {
  std::string pattern = "/tmp/tessary-inn-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    *why = "cannot make a directory under /tmp";
    return false;
  }
  root_ = pattern;
  // The news user walks into the tree.
  chmod(root_.c_str(), 0755);
  for (const char* dir : {"etc", "db", "run", "log", "tmp", "http", "spool/articles", "spool/overview",
                          "spool/incoming/bad", "spool/outgoing", "spool/archive"}) {
    MakeDirs(root_ + "/" + dir);
  }
  // In active, a high mark of 0 with a low mark of 1 describes an empty group. innd needs control
  // and junk to be listed there before it will start.
  bool written =
      WriteFile(inn_conf(), InnConf(root_, port_, wire_format_)) &&
      WriteFile(root_ + "/etc/readers.conf",
                "auth \"local\" {\n  hosts: \"localhost, 127.0.0.1, stdin\"\n  default: \"<local>\"\n}\n"
                "access \"local\" {\n  users: \"<local>\"\n  newsgroups: \"*\"\n  access: RPA\n}\n") &&
      WriteFile(root_ + "/etc/incoming.conf", "peer ME {\n  hostname: \"localhost, 127.0.0.1\"\n}\n") &&
      WriteFile(root_ + "/etc/newsfeeds", "ME:*::\n") &&
      WriteFile(root_ + "/etc/storage.conf", "method tradspool {\n  newsgroups: *\n  class: 0\n}\n") &&
      WriteFile(root_ + "/etc/expire.ctl", "*:A:never:never:never\n") &&
      WriteFile(root_ + "/db/active",
                "control 0000000000 0000000001 n\ncontrol.cancel 0000000000 0000000001 n\n"
                "junk 0000000000 0000000001 n\n");
  for (const char* empty : {"etc/control.ctl", "etc/moderators", "etc/distrib.pats", "etc/subscriptions",
                            "db/active.times", "db/newsgroups", "db/history"}) {
    written = written && WriteFile(root_ + "/" + empty, "");
  }
  // The ownership change comes after the last file is written, since a file made later would
  // belong to root.
  struct passwd* news = getpwnam("news");
  if (!written || news == nullptr || !ChownTree(root_, news->pw_uid, news->pw_gid)) {
    *why = "cannot write INN's tree in " + root_;
    return false;
  }
  // Builds the index of the still empty history, which innd needs at startup. It runs as news so
  // that the index files belong to the user innd runs as.
  ProcessResult history = RunProgram({"/usr/sbin/runuser", "-u", "news", "--", NewsProgram("makedbz"), "-i", "-o",
                                      "-f", root_ + "/db/history"},
                                     "/", {"INNCONF=" + inn_conf()}, "", 30);
  if (history.exit_code != 0) {
    *why = "makedbz failed: " + history.err;
    return false;
  }
  return true;
}

// Only an innd that ends early or never answers leads to another try; a failure to get a port,
// write the tree or spawn returns at once.
bool PrivateNewsServer::Start(std::string* why) {
  for (int attempt = 0; attempt < kStartTries; ++attempt) {
    // The old server goes before its tree, because the shutdown reads inn.conf there.
    Stop();
    if (!root_.empty()) RemoveTree(root_);
    port_ = FreeLoopbackPort();
    if (port_ == 0) {
      *why = "no free port on 127.0.0.1";
      return false;
    }
    if (!WriteTree(why)) return false;

    // An inherited INNCONF is left out, since with two entries of that name a program might read
    // the wrong one. The vector holds bare pointers, so conf_env must live until posix_spawn
    // returns.
    std::string conf_env = "INNCONF=" + inn_conf();
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string_view(*e).starts_with("INNCONF=")) continue;
      env.push_back(*e);
    }
    env.push_back(conf_env.data());
    env.push_back(nullptr);
    std::string program = NewsProgram("innd");
    std::string foreground = "-f";
    std::string out = root_ + "/log/innd.out";
    char* argv[] = {program.data(), foreground.data(), nullptr};

    // Standard output is opened before it is duplicated, so errors land in the same innd.out,
    // which is quoted when the start fails.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A group of its own: whatever innd starts (nnrpd for each reader) is
    // ended with it.
    posix_spawnattr_setpgroup(&attr, 0);
    // Without this flag the group setting is ignored, and kill(-pid_) in Stop would not name
    // innd's group.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    // posix_spawn returns the error number itself, so the message is made from that and not from
    // errno.
    int failed = posix_spawn(&pid, program.c_str(), &actions, &attr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (failed != 0) {
      *why = "innd could not be started: " + std::string(strerror(failed));
      return false;
    }
    pid_ = pid;
    bool ended = false;
    // The wait also stops when innd has ended, for instance because its port was taken; ended
    // tells that apart from an answer.
    if (WaitUntil(kStartWaitSeconds, [&] { return (ended = Reaped(pid_)) || Answers(); }) && !ended) return true;
    // A reaped child must not be signalled, so pid_ is cleared. After a plain timeout it stays
    // set, and the next Stop ends the process.
    if (ended) pid_ = -1;
    *why = "innd did not start on port " + std::to_string(port_) + ": " + ReadFile(out).value_or("") +
           ReadFile(root_ + "/log/errlog").value_or("");
  }
  Stop();
  return false;
}

void PrivateNewsServer::Stop() {
  if (pid_ > 0) {
    // The result is not checked: whether innd has ended is decided by the wait below, and if it
    // has not after 30 seconds its whole group is killed.
    Run("ctlinnd", {"-t", "20", "shutdown", "tessary tests done"}, 30);
    if (!WaitUntil(kStopWaitSeconds, [&] { return Reaped(pid_); })) {
      kill(-pid_, SIGKILL);
      WaitUntil(kStopWaitSeconds, [&] { return Reaped(pid_); });
    }
    // A reader still connected outlives its server otherwise.
    kill(-pid_, SIGKILL);
    pid_ = -1;
  }
}

PrivateNewsServer::~PrivateNewsServer() {
  Stop();
  if (!root_.empty()) RemoveTree(root_);
}
