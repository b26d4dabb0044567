// The event log on Linux: syslog on the local datagram socket, or one line
// per event appended to KVX_EVENTLOG=file:PATH. Results are Windows status
// codes; a failure leaves its code for lastError.
#ifndef _WIN32
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "os/os_posix_evt.h"

namespace kvx {
namespace {

constexpr int kMaxSources = 8;
constexpr uint32_t kErrInvalidHandle = 6;
constexpr uint32_t kErrServerUnavailable = 1722;

struct EventSource {
  bool used;
  bool toFile;           // a file line per event, else a syslog datagram
  int fd;
  char tag[256];         // the source name, safe for a syslog header
};
EventSource g_sources[kMaxSources];

}  // namespace

uint32_t posixErrorOf(int e) {
  switch (e) {
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case EMFILE: case ENFILE: return kErrTooManyOpen;
    case ENOSPC: case EDQUOT: case EFBIG: case EAGAIN: case ENOBUFS: return kErrLogFull;
    case ECONNREFUSED: return kErrServerUnavailable;
    default: return kErrAccessDenied;
  }
}

namespace {

EventSource *sourceOf(OsHandle h) {
  if (h < 1 || h > kMaxSources || !g_sources[h - 1].used) return nullptr;
  return &g_sources[h - 1];
}

// Opens where events go: the KVX_EVENTLOG file, or the syslog socket.
int openDestination(bool *toFile) {
  const char *log = std::getenv("KVX_EVENTLOG");
  if (log && std::strncmp(log, "file:", 5) == 0) {
    *toFile = true;
    if (!log[5]) {
      errno = ENOENT;
      return -1;
    }
    return ::open(log + 5, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  }
  *toFile = false;
  const char *path = std::getenv("KVX_SYSLOG_SOCKET");
  if (!path || !*path) path = "/dev/log";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof addr.sun_path) {
    errno = ENOENT;
    return -1;
  }
  std::memcpy(addr.sun_path, path, std::strlen(path) + 1);
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

int severityOf(uint16_t type) {
  switch (type) {
    case 1: return 3;   // error
    case 2: return 4;   // warning
    default: return 6;  // information
  }
}

bool blank(const char *s) {
  for (; *s; ++s)
    if (*s != ' ') return false;
  return true;
}

}  // namespace

OsHandle posixEventRegister(const char *source) {
  int slot = 0;
  while (slot < kMaxSources && g_sources[slot].used) ++slot;
  if (slot == kMaxSources) {
    posixSetLastError(kErrTooManyOpen);
    return 0;
  }
  EventSource &s = g_sources[slot];
  s.fd = openDestination(&s.toFile);
  if (s.fd < 0) {
    posixSetLastError(posixErrorOf(errno));
    return 0;
  }
  // The tag ends at the first blank, colon or bracket in a syslog header.
  size_t i = 0;
  for (; source[i] && i + 1 < sizeof s.tag; ++i) {
    unsigned char c = static_cast<unsigned char>(source[i]);
    s.tag[i] = (c <= ' ' || c == ':' || c == '[' || c == ']' || c == 0x7F) ? '_' : static_cast<char>(c);
  }
  s.tag[i] = 0;
  s.used = true;
  return slot + 1;
}

int posixEventReport(OsHandle src, uint16_t type, uint16_t, uint32_t id, uint16_t count,
                     const char **strings) {
  EventSource *s = sourceOf(src);
  if (!s) {
    posixSetLastError(kErrInvalidHandle);
    return 0;
  }
  // <PRI>TAG[PID]: event ID: TEXT, facility user; one line whatever the text.
  char line[16384];
  size_t at = static_cast<size_t>(std::snprintf(line, sizeof line, "<%d>%s[%d]: event %u:", 8 + severityOf(type),
                                                s->tag, static_cast<int>(::getpid()), id));
  for (uint16_t i = 0; i < count && at + 2 < sizeof line; ++i) {
    if (!strings[i] || (i > 0 && blank(strings[i]))) continue;
    line[at++] = ' ';
    for (const char *p = strings[i]; *p && at + 2 < sizeof line; ++p)
      line[at++] = (*p == '\n' || *p == '\r') ? ' ' : *p;
  }
  if (s->toFile) line[at++] = '\n';
  bool ok;
  errno = 0;
  if (s->toFile) {
    ok = ::write(s->fd, line, at) == static_cast<ssize_t>(at);  // one append, one line
  } else {
    ssize_t n;
    do { n = ::send(s->fd, line, at, MSG_DONTWAIT | MSG_NOSIGNAL); } while (n < 0 && errno == EINTR);
    ok = n == static_cast<ssize_t>(at);
  }
  if (!ok) {
    posixSetLastError(errno ? posixErrorOf(errno) : kErrLogFull);
    return 0;
  }
  return 1;
}

int posixEventDeregister(OsHandle src) {
  EventSource *s = sourceOf(src);
  if (!s) {
    posixSetLastError(kErrInvalidHandle);
    return 0;
  }
  ::close(s->fd);
  s->used = false;
  return 1;
}

}  // namespace kvx
#endif
