#include "platform/net_line.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

struct NetLine {
  int fd = -1;
  gnutls_session_t tls = nullptr;
  gnutls_certificate_credentials_t credentials = nullptr;
};

namespace {

// GnuTLS and the ten libraries under it are loaded at the first TLS
// handshake, not at every start of the door: mapping and relocating them, and
// the library's own set-up, were about a sixth of the CPU of a whole run of a
// board that reads no news over TLS. The types and names are the header's, so
// a call through the table is checked as a direct call would be.
struct TlsLibrary {
#define TESSARY_TLS_CALLS(X)                                                                               \
  X(gnutls_bye) X(gnutls_certificate_allocate_credentials) X(gnutls_certificate_free_credentials)         \
  X(gnutls_certificate_set_x509_system_trust) X(gnutls_certificate_set_x509_trust_file)                   \
  X(gnutls_certificate_verification_status_print) X(gnutls_credentials_set) X(gnutls_deinit)             \
  X(gnutls_handshake) X(gnutls_handshake_set_timeout) X(gnutls_init) X(gnutls_record_get_direction)      \
  X(gnutls_record_recv) X(gnutls_record_send) X(gnutls_server_name_set)                                  \
  X(gnutls_session_get_verify_cert_status) X(gnutls_session_set_verify_cert) X(gnutls_set_default_priority) \
  X(gnutls_strerror) X(gnutls_transport_set_int2)
#define TESSARY_TLS_POINTER(name) decltype(&::name) name = nullptr;
  TESSARY_TLS_CALLS(TESSARY_TLS_POINTER)
#undef TESSARY_TLS_POINTER
  gnutls_free_function free = nullptr;  // a variable of the library's, not a function
};

TlsLibrary tls;
bool loaded = false;
std::string failure;

// The library by the name its package installs it under (its SONAME), loaded
// once; nullptr, with why in error, when it or one of its calls is missing.
const TlsLibrary* LoadTls(std::string& error) {
  if (!loaded && failure.empty()) {
    void* library = dlopen("libgnutls.so.30", RTLD_NOW | RTLD_LOCAL);
    const char* missing = nullptr;
    if (library != nullptr) {
#define TESSARY_TLS_FIND(name)                                                  \
  if (missing == nullptr) {                                                     \
    tls.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));     \
    if (tls.name == nullptr) missing = #name;                                   \
  }
      TESSARY_TLS_CALLS(TESSARY_TLS_FIND)
#undef TESSARY_TLS_FIND
      auto* free_call = static_cast<gnutls_free_function*>(dlsym(library, "gnutls_free"));
      if (missing == nullptr && (free_call == nullptr || *free_call == nullptr)) missing = "gnutls_free";
      if (missing == nullptr) tls.free = *free_call;
    }
    if (library == nullptr) {
      const char* why = dlerror();
      failure = std::string("TLS: cannot load GnuTLS: ") + (why != nullptr ? why : "libgnutls.so.30");
    } else if (missing != nullptr) {
      failure = std::string("TLS: GnuTLS lacks ") + missing;
    } else {
      loaded = true;
    }
  }
  if (!loaded) error = failure;
  return loaded ? &tls : nullptr;
}

// The table once loaded: every call below is on a line whose handshake began, so it is there.
const TlsLibrary& Tls() { return tls; }

int Left(int64_t deadline) {
  int64_t left = deadline - NetClockMilliseconds();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Waits for the socket to be ready for events until the deadline; false when
// the time ran out first.
bool WaitFor(int fd, short events, int64_t deadline) {
  // What came so far is acknowledged at once: a server that writes a status
  // line and then the article (INN's nnrpd) would otherwise hold the article
  // back until the delayed acknowledgement, some 40 ms an article.
  if (events & POLLIN) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
  }
  for (;;) {
    pollfd p{fd, events, 0};
    int n = poll(&p, 1, Left(deadline));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return true;  // the next call reports the error
  }
}

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

void DropTls(NetLine& line) {
  if (line.tls != nullptr) Tls().gnutls_deinit(line.tls);
  if (line.credentials != nullptr) Tls().gnutls_certificate_free_credentials(line.credentials);
  line.tls = nullptr;
  line.credentials = nullptr;
}

}  // namespace

void NetLineCloser::operator()(NetLine* line) const {
  if (line == nullptr) return;
  // A close notice is sent if the socket takes it at once; nothing waits for it.
  if (line->tls != nullptr) Tls().gnutls_bye(line->tls, GNUTLS_SHUT_WR);
  DropTls(*line);
  if (line->fd >= 0) close(line->fd);
  delete line;
}

int64_t NetClockMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

NetLineHandle NetConnect(const std::string& host, uint16_t port, int timeout_ms, std::string& error) {
  const int64_t deadline = NetClockMilliseconds() + timeout_ms;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    error = "cannot find " + host + ": " + gai_strerror(rc);
    return nullptr;
  }
  error = "no address of " + host;
  NetLineHandle line;
  for (addrinfo* a = found; a != nullptr && line == nullptr; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      error = ErrnoText("socket");
      continue;
    }
    int rc = connect(fd, a->ai_addr, a->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      if (!WaitFor(fd, POLLOUT, deadline)) {
        close(fd);
        error = "no answer from " + host + " within " + std::to_string(timeout_ms / 1000) + " s";
        break;
      }
      int so_error = 0;
      socklen_t size = sizeof so_error;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &size);
      rc = so_error == 0 ? 0 : -1;
      errno = so_error;
    }
    if (rc != 0) {
      error = ErrnoText(("connect to " + host).c_str());
      close(fd);
      continue;
    }
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    line.reset(new NetLine);
    line->fd = fd;
  }
  freeaddrinfo(found);
  if (line != nullptr) error.clear();
  return line;
}

bool NetStartTls(NetLine& line, const std::string& host, const std::string& trust_file, int timeout_ms,
                 std::string& error) {
  const int64_t deadline = NetClockMilliseconds() + timeout_ms;
  DropTls(line);
  if (LoadTls(error) == nullptr) return false;
  int rc = Tls().gnutls_certificate_allocate_credentials(&line.credentials);
  if (rc >= 0) {
    rc = trust_file.empty()
             ? Tls().gnutls_certificate_set_x509_system_trust(line.credentials)
             : Tls().gnutls_certificate_set_x509_trust_file(line.credentials, trust_file.c_str(), GNUTLS_X509_FMT_PEM);
    if (rc == 0) {
      error = "no certificate authority to check the server by";
      DropTls(line);
      return false;
    }
  }
  if (rc >= 0) rc = Tls().gnutls_init(&line.tls, GNUTLS_CLIENT | GNUTLS_NONBLOCK);
  if (rc >= 0) rc = Tls().gnutls_set_default_priority(line.tls);
  if (rc >= 0) rc = Tls().gnutls_credentials_set(line.tls, GNUTLS_CRD_CERTIFICATE, line.credentials);
  if (rc >= 0) {
    in6_addr ignored{};
    // Server names are sent for host names only, as TLS wants.
    bool literal = inet_pton(AF_INET, host.c_str(), &ignored) == 1 || inet_pton(AF_INET6, host.c_str(), &ignored) == 1;
    if (!literal) rc = Tls().gnutls_server_name_set(line.tls, GNUTLS_NAME_DNS, host.data(), host.size());
  }
  if (rc < 0) {
    error = std::string("TLS: ") + Tls().gnutls_strerror(rc);
    DropTls(line);
    return false;
  }
  Tls().gnutls_session_set_verify_cert(line.tls, host.c_str(), 0);
  Tls().gnutls_transport_set_int2(line.tls, line.fd, line.fd);
  Tls().gnutls_handshake_set_timeout(line.tls, 0);
  for (;;) {
    rc = Tls().gnutls_handshake(line.tls);
    if (rc == GNUTLS_E_SUCCESS) return true;
    if (rc == GNUTLS_E_AGAIN || rc == GNUTLS_E_INTERRUPTED) {
      if (!WaitFor(line.fd, Tls().gnutls_record_get_direction(line.tls) ? POLLOUT : POLLIN, deadline)) {
        error = "TLS: no answer within " + std::to_string(timeout_ms / 1000) + " s";
        break;
      }
      continue;
    }
    if (rc == GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR) {
      gnutls_datum_t why{};
      unsigned status = Tls().gnutls_session_get_verify_cert_status(line.tls);
      error = "TLS: the server's certificate does not pass";
      if (Tls().gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &why, 0) >= 0) {
        error += ": " + std::string(reinterpret_cast<const char*>(why.data), why.size);
        Tls().free(why.data);
      }
    } else {
      error = std::string("TLS: ") + Tls().gnutls_strerror(rc);
    }
    break;
  }
  DropTls(line);
  return false;
}

bool NetWrite(NetLine& line, std::string_view bytes, int timeout_ms, std::string& error) {
  const int64_t deadline = NetClockMilliseconds() + timeout_ms;
  while (!bytes.empty()) {
    ssize_t n;
    bool want_read = false;
    if (line.tls != nullptr) {
      n = Tls().gnutls_record_send(line.tls, bytes.data(), bytes.size());
      if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) {
        want_read = Tls().gnutls_record_get_direction(line.tls) == 0;
        n = -1;
        errno = EAGAIN;
      } else if (n < 0) {
        error = std::string("TLS: ") + Tls().gnutls_strerror(static_cast<int>(n));
        return false;
      }
    } else {
      n = send(line.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      error = ErrnoText("send");
      return false;
    }
    if (!WaitFor(line.fd, want_read ? POLLIN : POLLOUT, deadline)) {
      error = "the server took nothing for " + std::to_string(timeout_ms / 1000) + " s";
      return false;
    }
  }
  return true;
}

long NetRead(NetLine& line, char* into, std::size_t size, int timeout_ms, std::string& error) {
  const int64_t deadline = NetClockMilliseconds() + timeout_ms;
  for (;;) {
    ssize_t n;
    if (line.tls != nullptr) {
      n = Tls().gnutls_record_recv(line.tls, into, size);
      if (n >= 0) return static_cast<long>(n);
      if (n == GNUTLS_E_PREMATURE_TERMINATION) return kNetClosed;
      if (n != GNUTLS_E_AGAIN && n != GNUTLS_E_INTERRUPTED) {
        error = std::string("TLS: ") + Tls().gnutls_strerror(static_cast<int>(n));
        return kNetFailed;
      }
    } else {
      n = recv(line.fd, into, size, MSG_DONTWAIT);
      if (n >= 0) return static_cast<long>(n);
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        error = ErrnoText("recv");
        return kNetFailed;
      }
    }
    if (!WaitFor(line.fd, POLLIN, deadline)) return kNetTimedOut;
  }
}
