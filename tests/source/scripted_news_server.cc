/*
 * Plays an NNTP server inside a test, with its replies steered by ScriptedNewsOptions. The
 * constructor opens a loopback port and starts Run, which accepts clients and gives each a thread
 * in Serve. Serve greets the client, cuts its input into lines and answers them in turn over a
 * Connection, which hides whether TLS is in use. The threads share the command log, the counters
 * and the posted articles under mutex_, while options_ is only read once they run. The destructor
 * sets stop_ and joins Run, which in turn joins the serving threads.
 */
#include "source/scripted_news_server.h"

#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>

namespace {

// Every wait of the server is short and looks at the stop flag; a test's
// server never outlives it.
constexpr int kTickMs = 100;
// A client that sends nothing for this long is given up.
constexpr int kIdleLimitMs = 20000;

// One client's socket with an optional TLS session over it. A non-null tls switches Send and
// Receive from the plain socket to GnuTLS, so Serve runs the same loop before and after STARTTLS.
// It owns the descriptor and both GnuTLS handles, so any return from Serve also ends the
// connection.
struct Connection {
  int fd = -1;
  gnutls_session_t tls = nullptr;
  gnutls_certificate_credentials_t credentials = nullptr;
  std::string in;

  ~Connection() {
    // The session goes first, since it still refers to the credentials and the descriptor released
    // after it.
    if (tls != nullptr) gnutls_deinit(tls);
    if (credentials != nullptr) gnutls_certificate_free_credentials(credentials);
    if (fd >= 0) close(fd);
  }

  // Loops because one call may take only part of the bytes: if 4000 of 10000 are taken, at becomes
  // 4000 and the next call offers the other 6000. False means the connection failed, perhaps with
  // a part already sent.
  bool Send(const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      // MSG_NOSIGNAL turns a client that has gone away into an error return; a SIGPIPE would by
      // default end the whole test process.
      ssize_t n = tls != nullptr ? gnutls_record_send(tls, bytes.data() + at, bytes.size() - at)
                                 : send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      // at stays where it is, so GnuTLS is offered the same bytes again, as it requires after an
      // interrupted send.
      if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED || (n < 0 && tls == nullptr && errno == EINTR)) continue;
      if (n <= 0) return false;
      at += static_cast<std::size_t>(n);
    }
    return true;
  }

  // One read: the count, 0 at the end, -1 when nothing came within a tick.
  long Receive(char* into, std::size_t size) {
    // GnuTLS may hold decrypted bytes of a record it has already taken off the socket. poll can't
    // see those, so they are read first; otherwise a command could lie there until the client sent
    // something more.
    if (tls != nullptr && gnutls_record_check_pending(tls) > 0) return gnutls_record_recv(tls, into, size);
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kTickMs) <= 0) return -1;
    if (tls != nullptr) {
      ssize_t n = gnutls_record_recv(tls, into, size);
      // The socket may have been readable with only part of a record; the receive timeout set in
      // StartTls then ends the read with GNUTLS_E_AGAIN, which counts as a quiet tick.
      if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) return -1;
      return n < 0 ? 0 : n;
    }
    ssize_t n = recv(fd, into, size, 0);
    return n < 0 ? (errno == EINTR ? -1 : 0) : n;
  }

  bool StartTls(const std::string& cert, const std::string& key, const std::atomic<bool>& stop) {
    if (gnutls_certificate_allocate_credentials(&credentials) < 0) return false;
    if (gnutls_certificate_set_x509_key_file(credentials, cert.c_str(), key.c_str(), GNUTLS_X509_FMT_PEM) < 0) {
      return false;
    }
    if (gnutls_init(&tls, GNUTLS_SERVER) < 0) return false;
    gnutls_set_default_priority(tls);
    gnutls_credentials_set(tls, GNUTLS_CRD_CERTIFICATE, credentials);
    gnutls_transport_set_int(tls, fd);
    // With this timeout a silent client makes the handshake return GNUTLS_E_AGAIN after a tick
    // instead of blocking, so the loop can look at stop and give up after 20000 / 100 = 200 tries.
    timeval tick{0, kTickMs * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
    for (int waited = 0; waited < kIdleLimitMs && !stop; waited += kTickMs) {
      int rc = gnutls_handshake(tls);
      if (rc == GNUTLS_E_SUCCESS) return true;
      if (rc != GNUTLS_E_AGAIN && rc != GNUTLS_E_INTERRUPTED) return false;
    }
    return false;
  }
};

// Turns an LF article into the wire form of a multi-line reply: "a\n.b\n" becomes
// "a\r\n..b\r\n.\r\n". The doubled dot keeps a text line of a single dot from being read as the
// end. A last line without its LF still gets a CRLF.
std::string DotStuffed(const std::string& article) {
  std::string wire;
  std::istringstream lines(article);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] == '.') wire += '.';
    wire += line + "\r\n";
  }
  return wire + ".\r\n";
}

// Counts from 0, so the verb is word 0. Runs of blanks count as one separator, and a line with too
// few words gives "", which callers take as an argument left out.
std::string Word(const std::string& line, int n) {
  std::istringstream words(line);
  std::string word;
  for (int i = 0; i <= n; ++i) {
    if (!(words >> word)) return "";
  }
  return word;
}

std::string Upper(std::string text) {
  // toupper is undefined for negative values, which a plain char above 127 may have; hence the
  // cast.
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

// "from-" or "from-to" or "n"; everything when empty.
bool InRange(const std::string& range, int number) {
  if (range.empty()) return true;
  std::size_t dash = range.find('-');
  // atoi stops at the dash, so "3-7" gives from 3 and to 7, while "4-" leaves to empty and has no
  // upper end.
  int from = std::atoi(range.c_str());
  if (dash == std::string::npos) return number == from;
  std::string to = range.substr(dash + 1);
  return number >= from && (to.empty() || number <= std::atoi(to.c_str()));
}

// Stops at the first empty line, so a Message-ID quoted in the body doesn't count. "Message-ID:
// <a@b>" gives "<a@b>": eleven characters of name and colon, then one blank, are passed over.
std::string MessageIdOf(const std::string& article) {
  std::istringstream lines(article);
  for (std::string line; std::getline(lines, line) && !line.empty();) {
    if (Upper(line.substr(0, 11)) == "MESSAGE-ID:") return line.substr(12);
  }
  return "";
}

}  // namespace

uint16_t ClosedLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in address is still 0, so the kernel picks a free one; getsockname then tells which.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

ScriptedNewsServer::ScriptedNewsServer(ScriptedNewsOptions options) : options_(std::move(options)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener_, 8);
  socklen_t size = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  // Started last: the socket already listens and port_ is set, so a client may connect as soon as
  // the constructor returns, and Port() needs no lock.
  thread_ = std::thread([this] { Run(); });
}

ScriptedNewsServer::~ScriptedNewsServer() {
  stop_ = true;
  // The listener is closed only after Run has ended; closed earlier, its number could be reused
  // while Run still polls it.
  thread_.join();
  close(listener_);
}

std::vector<std::string> ScriptedNewsServer::Commands() {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

int ScriptedNewsServer::MostInFlight() {
  std::lock_guard<std::mutex> lock(mutex_);
  return most_in_flight_;
}

std::vector<std::string> ScriptedNewsServer::Posted() {
  std::lock_guard<std::mutex> lock(mutex_);
  return posted_;
}

int ScriptedNewsServer::Connections() {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

void ScriptedNewsServer::Run() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, kTickMs) <= 0) continue;
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    ++connections_;
    // Each connection has a thread of its own, as each reader has a server
    // process of its own.
    servers_.emplace_back([this, fd] { Serve(fd); });
  }
  // stop_ is set by now, so each Serve leaves its loop soon. servers_ is touched by this thread
  // alone.
  for (std::thread& server : servers_) server.join();
}

void ScriptedNewsServer::Serve(int fd) {
  Connection c;
  c.fd = fd;
  // A certificate without starttls means TLS from the first byte, so the handshake has to come
  // before the greeting.
  const bool implicit_tls = !options_.cert_file.empty() && !options_.starttls;
  if (implicit_tls && !c.StartTls(options_.cert_file, options_.key_file, stop_)) return;
  if (!c.Send("200 scripted server ready, posting allowed\r\n")) return;
  // Without a configured user each client counts as logged in from the start.
  bool authed = options_.user.empty();
  std::string pending_user;
  std::string group;
  int idle = 0;
  char buffer[4096];
  while (!stop_ && idle < kIdleLimitMs) {
    // Reads only when no whole line is buffered, so pipelined commands are used up one by one
    // before the socket is looked at again.
    std::size_t lf = c.in.find('\n');
    if (lf == std::string::npos) {
      long n = c.Receive(buffer, sizeof buffer);
      if (n == 0) return;
      if (n < 0) {
        idle += kTickMs;
        continue;
      }
      idle = 0;
      c.in.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    std::string line = c.in.substr(0, lf);
    c.in.erase(0, lf + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // This command plus the whole lines still waiting behind it. Three commands arriving in one
    // read count 3, then 2, then 1, and most_in_flight_ keeps the 3.
    int in_flight = 1;
    for (char ch : c.in) in_flight += ch == '\n';
    {
      // Recorded before any answer goes out, so a test that has seen the reply will find the
      // command in Commands().
      std::lock_guard<std::mutex> lock(mutex_);
      commands_.push_back(line);
      if (in_flight > most_in_flight_) most_in_flight_ = in_flight;
    }
    const std::string verb = Upper(Word(line, 0));
    // Comes ahead of all verbs, QUIT included, so in this mode the client has to close the
    // connection itself. The greeting was still a proper one.
    if (options_.garbage) {
      c.Send("hello there, this is no news server\r\n");
      continue;
    }
    if (verb == "QUIT") {
      c.Send("205 bye\r\n");
      return;
    }
    if (verb == "CAPABILITIES") {
      std::string caps = "101 Capability list:\r\nVERSION 2\r\nREADER\r\nPOST\r\nHDR\r\nOVER\r\n";
      // The list follows the connection's state: the login is no longer offered once it succeeded,
      // nor STARTTLS once TLS runs.
      if (!options_.user.empty() && !authed) caps += "AUTHINFO USER\r\n";
      if (options_.starttls && c.tls == nullptr) caps += "STARTTLS\r\n";
      c.Send(caps + ".\r\n");
      continue;
    }
    if (verb == "MODE") {
      c.Send("200 reader mode\r\n");
      continue;
    }
    if (verb == "STARTTLS") {
      c.Send("382 begin TLS\r\n");
      if (!c.StartTls(options_.cert_file, options_.key_file, stop_)) return;
      continue;
    }
    if (verb == "AUTHINFO") {
      const std::string what = Upper(Word(line, 1));
      if (what == "USER") {
        pending_user = Word(line, 2);
        c.Send("381 password, please\r\n");
      } else if (what == "PASS" && pending_user == options_.user && Word(line, 2) == options_.password) {
        authed = true;
        c.Send("281 welcome\r\n");
      } else {
        c.Send("481 authentication failed\r\n");
      }
      continue;
    }
    // The verbs above this point work without a login; the ones below need it.
    if (!authed) {
      c.Send("480 authentication required\r\n");
      continue;
    }
    if (verb == "LISTGROUP" || verb == "GROUP") {
      if (verb == "LISTGROUP" && options_.no_listgroup) {
        c.Send("500 what?\r\n");
        continue;
      }
      if (verb == "LISTGROUP" && options_.listgroup_delay_ms > 0) {
        // Sleeps in whole ticks to keep looking at stop_, so the delay rounds up: 250 ms takes
        // three sleeps, 300 ms.
        for (int waited = 0; waited < options_.listgroup_delay_ms && !stop_; waited += kTickMs) {
          std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs));
        }
      }
      auto found = options_.groups.find(Word(line, 1));
      if (found == options_.groups.end()) {
        c.Send("411 no such group\r\n");
        continue;
      }
      // Later OVER, HDR and ARTICLE commands work on this group. An unknown name has already been
      // answered 411 and leaves the earlier choice in place.
      group = found->first;
      const auto& articles = found->second;
      // The map is ordered by number, so its ends are the low and high marks; an empty group
      // reports 0 for both.
      int low = articles.empty() ? 0 : articles.begin()->first;
      int high = articles.empty() ? 0 : articles.rbegin()->first;
      std::string reply = "211 " + std::to_string(articles.size()) + " " + std::to_string(low) + " " +
                          std::to_string(high) + " " + group + "\r\n";
      if (verb == "LISTGROUP") {
        for (const auto& [number, text] : articles) {
          // The range narrows only the list, not the 211 line. With articles 3, 5 and 9,
          // "LISTGROUP g 4-" answers "211 3 3 9 g" and then lists 5 and 9.
          if (InRange(Word(line, 2), number)) reply += std::to_string(number) + "\r\n";
        }
        reply += ".\r\n";
      }
      c.Send(reply);
      continue;
    }
    if (verb == "OVER" || verb == "HDR") {
      // Stands in until a group has been chosen: the reply is then a status line and the closing
      // dot.
      static const std::map<int, std::string> kNone;
      auto found = options_.groups.find(group);
      const auto& articles = found == options_.groups.end() ? kNone : found->second;
      // HDR names a header field before its range, so the range is one word further on than for
      // OVER.
      std::string range = Word(line, verb == "OVER" ? 1 : 2);
      std::string reply = verb == "OVER" ? "224 overview\r\n" : "225 headers\r\n";
      for (const auto& [number, text] : articles) {
        if (InRange(range, number)) reply += std::to_string(number) + (verb == "OVER" ? "\tsubject\r\n" : " <x>\r\n");
      }
      c.Send(reply + ".\r\n");
      continue;
    }
    if (verb == "ARTICLE") {
      int number = std::atoi(Word(line, 1).c_str());
      static const std::map<int, std::string> kNone;
      auto in_group = options_.groups.find(group);
      const auto& articles = in_group == options_.groups.end() ? kNone : in_group->second;
      auto found = articles.find(number);
      // Only ARTICLE looks at gone; LISTGROUP and OVER still list such a number, which gives the
      // client its listed but vanished article.
      if (found == articles.end() || options_.gone.count(number) > 0) {
        c.Send("423 no article with that number\r\n");
        continue;
      }
      std::string reply = "220 " + std::to_string(number) + " <" + std::to_string(number) + "@scripted> article\r\n" +
                          DotStuffed(found->second);
      // Half of the reply can't include the closing dot line, so the client sees the connection
      // end inside the article.
      if (number == options_.close_inside) {
        c.Send(reply.substr(0, reply.size() / 2));
        return;
      }
      c.Send(reply);
      continue;
    }
    if (verb == "POST") {
      c.Send("340 send it\r\n");
      std::string article;
      for (;;) {
        std::size_t end = c.in.find('\n');
        if (end == std::string::npos) {
          long n = c.Receive(buffer, sizeof buffer);
          if (n == 0 || stop_) return;
          if (n > 0) c.in.append(buffer, static_cast<std::size_t>(n));
          continue;
        }
        std::string text = c.in.substr(0, end);
        c.in.erase(0, end + 1);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        // Tested before the dot is taken off: a stuffed ".." becomes a text line "." and must not
        // end the article.
        if (text == ".") break;
        if (!text.empty() && text[0] == '.') text.erase(0, 1);
        article += text + "\n";
      }
      std::string id = MessageIdOf(article);
      // Held over both the check and the insert, so two connections posting the same Message-ID at
      // once can't both get 240.
      std::lock_guard<std::mutex> lock(mutex_);
      // A refusal comes only after the article has been read to its end; otherwise its lines would
      // be taken for commands.
      if (!options_.refuse_posts.empty()) {
        c.Send("441 " + options_.refuse_posts + "\r\n");
      } else if (!id.empty() && posted_ids_.count(id) > 0) {
        c.Send("441 435 Duplicate\r\n");
      } else {
        // An article without a Message-ID puts "" in the set, but the check above skips empty ids,
        // so any number of such articles are accepted.
        posted_ids_.insert(id);
        posted_.push_back(article);
        c.Send("240 article posted\r\n");
      }
      continue;
    }
    c.Send("500 unknown command\r\n");
  }
}
