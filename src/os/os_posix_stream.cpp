// TCP streams and sender threads on Linux. A connection is made without
// blocking and waited for at most the given time, so a collector that never
// answers holds its sender thread up for no longer.
#ifndef _WIN32
#include "os/os_posix_stream.h"

#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/os.h"

namespace kvx {
namespace {

// "HOST:PORT" split at the last colon; "[::1]:514" for an IPv6 address.
bool splitHostPort(const char *hostPort, char *host, size_t size, const char **port) {
  const char *colon = std::strrchr(hostPort, ':');
  size_t n = colon ? static_cast<size_t>(colon - hostPort) : 0;
  if (n >= 2 && hostPort[0] == '[' && hostPort[n - 1] == ']') ++hostPort, n -= 2;
  if (!colon || !colon[1] || n == 0 || n >= size) return false;
  std::memcpy(host, hostPort, n);
  host[n] = 0;
  *port = colon + 1;
  return true;
}

// One address tried: the connected socket, or -1 with errno.
int connectTo(const addrinfo *a, int ms) {
  int fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return -1;
  if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) return fd;
  int e = errno;
  if (e == EINPROGRESS) {
    pollfd pfd{fd, POLLOUT, 0};
    int r;
    do { r = ::poll(&pfd, 1, ms); } while (r < 0 && errno == EINTR);
    socklen_t len = sizeof e;
    if (r == 0) e = ETIMEDOUT;
    else if (r < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &e, &len) != 0) e = errno;
    if (e == 0) return fd;
  }
  ::close(fd);
  errno = e;
  return -1;
}

struct ThreadStart {
  void (*run)(void *);
  void *arg;
};

}  // namespace

int posixTcpConnect(const char *hostPort, int ms) {
  char host[256];
  const char *port = nullptr;
  if (!splitHostPort(hostPort, host, sizeof host, &port)) {
    errno = EINVAL;
    return -1;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  int g = ::getaddrinfo(host, port, &hints, &found);
  if (g != 0 || !found) {
    errno = g == EAI_SYSTEM ? errno : EHOSTUNREACH;
    return -1;
  }
  int fd = -1, e = EHOSTUNREACH;
  for (const addrinfo *a = found; a && fd < 0; a = a->ai_next)
    if ((fd = connectTo(a, ms)) < 0) e = errno;
  ::freeaddrinfo(found);
  if (fd < 0) errno = e;
  return fd;
}

int32_t posixStreamSend(int fd, const void *p, uint32_t n) {
  ssize_t w;
  do { w = ::send(fd, p, n, MSG_DONTWAIT | MSG_NOSIGNAL); } while (w < 0 && errno == EINTR);
  return static_cast<int32_t>(w);
}

int32_t posixStreamReceive(int fd, void *p, uint32_t n) {
  ssize_t r;
  do { r = ::recv(fd, p, n, MSG_DONTWAIT); } while (r < 0 && errno == EINTR);
  return static_cast<int32_t>(r);
}

bool posixWaitReadable(int fd, int ms) {
  pollfd pfd{fd, POLLIN, 0};
  return ::poll(&pfd, 1, ms) > 0;  // readable, at its end or failed: a receive tells which
}

intptr_t posixThreadStart(void (*run)(void *), void *arg) {
  auto *start = static_cast<ThreadStart *>(osAlloc(sizeof(ThreadStart)));
  if (!start) return 0;
  *start = {run, arg};
  pthread_t t;
  auto entry = [](void *p) -> void * {
    ThreadStart s = *static_cast<ThreadStart *>(p);
    osFree(p);
    s.run(s.arg);
    return nullptr;
  };
  // The thread takes no signal: the host's handlers run on its own threads,
  // and a send on a broken stream raises no SIGPIPE there.
  sigset_t all, was;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &was);
  int failed = ::pthread_create(&t, nullptr, entry, start);
  ::pthread_sigmask(SIG_SETMASK, &was, nullptr);
  if (failed) {
    osFree(start);
    return 0;
  }
  return static_cast<intptr_t>(t);
}

void posixThreadJoin(intptr_t thread) { ::pthread_join(static_cast<pthread_t>(thread), nullptr); }

}  // namespace kvx
#endif
