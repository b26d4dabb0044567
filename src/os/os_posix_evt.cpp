// The event log on Linux: the journal's native protocol, syslog on a local
// datagram socket (the local form or RFC 5424), or one line per event
// appended to KVX_EVENTLOG=file:PATH. One connection serves the process; an
// event source handle is only a slot. It never blocks for long (a full queue
// gets a few milliseconds, then the event is counted lost and the count
// reported once the log takes events again) and never raises SIGPIPE.
// Results are Windows status codes; a failure leaves its code for lastError.
#ifndef _WIN32
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include "os/os_posix_evt.h"
#include "os/os_posix_sigpipe.h"
#include "os/os_posix_evt_wire.h"

#ifndef KVX_VERSION_TEXT
#define KVX_VERSION_TEXT "0"
#endif

namespace kvx {
namespace {

constexpr int kMaxSources = 8;
constexpr int kQueueWaitMs = 10;   // how long a full queue is waited for before an event is dropped
constexpr uint32_t kErrInvalidHandle = 6;
constexpr uint32_t kErrInvalidParameter = 87;
constexpr uint32_t kErrBrokenPipe = 109;
constexpr uint32_t kErrPipeNotConnected = 233;
constexpr uint32_t kErrServerUnavailable = 1722;
constexpr char kJournalSocket[] = "/run/systemd/journal/socket";
constexpr char kSyslogSocket[] = "/dev/log";

enum class Kind { kFile, kSyslog, kJournal };

struct EventSource {
  bool used;
  char tag[256];  // the source name, safe for a syslog header
};

// The process's one connection to the event log, and what the environment
// named when it was opened (a change of it opens the new destination).
struct Connection {
  int fd = -1;
  Kind kind = Kind::kSyslog;
  bool rfc5424 = false;
  bool fifo = false;            // a file backend on a FIFO: writes guard SIGPIPE and stay atomic
  char named[1100] = "";
  char path[1024] = "";
  char host[256] = "";
  int pid = 0;                  // asked once, and again in a child after fork
  uint32_t sequence = 0;        // the last event's sequence number
  uint64_t lost = 0;            // dropped since the log last took an event
  bool dropping = false;        // after a drop, no waiting until a send succeeds
};

EventSource g_sources[kMaxSources];
Connection g_conn;

void forgetPidInChild() { g_conn.pid = 0; }

int processId() {
  static bool watching = false;
  if (!watching) {
    watching = true;
    pthread_atfork(nullptr, nullptr, forgetPidInChild);
  }
  if (!g_conn.pid) g_conn.pid = static_cast<int>(::getpid());
  return g_conn.pid;
}

const char *env(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

void closeConnection() {
  if (g_conn.fd >= 0) ::close(g_conn.fd);
  g_conn.fd = -1;
}

int connectDatagram(const char *path) {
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

// Opens the destination g_conn names: a file that never blocks, else a socket.
int openDestination() {
  if (g_conn.kind == Kind::kFile) {
    int fd = ::open(g_conn.path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
    struct stat st;
    g_conn.fifo = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
    return fd;
  }
  return connectDatagram(g_conn.path);
}

// Decides from the environment where events go; false (with errno) when it
// names nothing usable. *byDefault: the journal was taken because it runs.
bool chooseDestination(bool *byDefault) {
  *byDefault = false;
  const char *log = env("KVX_EVENTLOG");
  const char *syslogPath = env("KVX_SYSLOG_SOCKET");
  const char *journalPath = env("KVX_JOURNAL_SOCKET");
  g_conn.rfc5424 = std::strcmp(env("KVX_SYSLOG_FORMAT"), "rfc5424") == 0;
  const char *path;
  if (std::strncmp(log, "file:", 5) == 0) {
    g_conn.kind = Kind::kFile;
    path = log + 5;
  } else if (!std::strcmp(log, "syslog") || (!*log && *syslogPath)) {
    g_conn.kind = Kind::kSyslog;
    path = *syslogPath ? syslogPath : kSyslogSocket;
  } else if (!std::strcmp(log, "journal") || (!*log && *journalPath)) {
    g_conn.kind = Kind::kJournal;
    path = *journalPath ? journalPath : kJournalSocket;
  } else if (!*log) {
    // Where the journal runs it is the system's log; else the syslog socket.
    bool journal = ::access(kJournalSocket, F_OK) == 0;
    *byDefault = journal;
    g_conn.kind = journal ? Kind::kJournal : Kind::kSyslog;
    path = journal ? kJournalSocket : kSyslogSocket;
  } else {
    errno = EINVAL;
    return false;
  }
  if (!*path || std::strlen(path) >= sizeof g_conn.path) {
    errno = ENOENT;
    return false;
  }
  std::snprintf(g_conn.path, sizeof g_conn.path, "%s", path);
  return true;
}

// The connection for the environment in force, opened when there is none
// or the environment now names another destination.
bool ensureConnection() {
  char named[sizeof g_conn.named];
  int n = std::snprintf(named, sizeof named, "%s\n%s\n%s\n%s", env("KVX_EVENTLOG"), env("KVX_SYSLOG_SOCKET"),
                        env("KVX_JOURNAL_SOCKET"), env("KVX_SYSLOG_FORMAT"));
  if (n < 0 || static_cast<size_t>(n) >= sizeof named) {
    errno = ENOENT;
    return false;
  }
  if (g_conn.fd >= 0 && std::strcmp(named, g_conn.named) == 0) return true;
  closeConnection();
  g_conn.named[0] = 0;
  bool byDefault;
  if (!chooseDestination(&byDefault)) return false;
  g_conn.fd = openDestination();
  if (g_conn.fd < 0 && byDefault) {  // a journal socket nobody serves: the syslog socket, as without it
    g_conn.kind = Kind::kSyslog;
    std::snprintf(g_conn.path, sizeof g_conn.path, "%s", kSyslogSocket);
    g_conn.fd = openDestination();
  }
  if (g_conn.fd < 0) return false;
  if (::gethostname(g_conn.host, sizeof g_conn.host - 1) != 0) g_conn.host[0] = 0;
  g_conn.host[sizeof g_conn.host - 1] = 0;
  std::memcpy(g_conn.named, named, sizeof named);
  return true;
}

EventSource *sourceOf(OsHandle h) {
  if (h < 1 || h > kMaxSources || !g_sources[h - 1].used) return nullptr;
  return &g_sources[h - 1];
}

int severityOf(uint16_t type) {
  switch (type) {
    case 1: return 3;   // error
    case 2: return 4;   // warning
    default: return 6;  // information
  }
}

// A write to the file backend. On a FIFO whose reader went away the write
// fails with EPIPE and never raises SIGPIPE, so the host's own handling of
// the signal stays as it was.
ssize_t writeFile(const void *p, size_t n) {
  if (!g_conn.fifo) return ::write(g_conn.fd, p, n);
  return posixWriteNoSigpipe(g_conn.fd, p, n);
}

// A journal entry too large for one datagram goes as a sealed memory file
// whose descriptor is passed alone.
bool sendAsMemoryFile(const void *p, size_t n) {
  int mfd = ::memfd_create("kvxlog-event", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (mfd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < n;) {
    ssize_t w = ::write(mfd, static_cast<const char *>(p) + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    ok = w > 0;
    if (ok) done += static_cast<size_t>(w);
  }
  ok = ok && ::fcntl(mfd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
  if (ok) {
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr *c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &mfd, sizeof(int));
    ssize_t s;
    do { s = ::sendmsg(g_conn.fd, &msg, MSG_NOSIGNAL); } while (s < 0 && errno == EINTR);
    ok = s >= 0;
  }
  int e = errno;
  ::close(mfd);
  errno = e;
  return ok;
}

// One attempt to hand the entry over, no waiting: true, or false with errno.
bool sendOnce(const char *p, size_t n) {
  ssize_t w;
  if (g_conn.kind == Kind::kFile) {
    do { w = writeFile(p, n); } while (w < 0 && errno == EINTR);
    if (w >= 0 && static_cast<size_t>(w) != n) errno = ENOSPC;  // a regular file that filled up
  } else {
    do { w = ::send(g_conn.fd, p, n, MSG_DONTWAIT | MSG_NOSIGNAL); } while (w < 0 && errno == EINTR);
    if (w < 0 && g_conn.kind == Kind::kJournal && (errno == EMSGSIZE || (errno == ENOBUFS && n > 16384)))
      return sendAsMemoryFile(p, n);
  }
  return w >= 0 && static_cast<size_t>(w) == n;
}

bool queueFull(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == ENOBUFS; }

// The daemon was restarted (its socket is new) or is gone.
bool daemonGone(int e) { return e == ECONNREFUSED || e == ENOTCONN || e == ENOENT || e == ECONNRESET; }

// Hands one entry over: a restarted daemon is reconnected once; a full
// queue is waited for a few milliseconds unless the last event was dropped.
// 0, or the errno of the failure.
int deliver(const char *p, size_t n, bool mayWait) {
  bool reconnected = false;
  for (;;) {
    if (sendOnce(p, n)) return 0;
    int e = errno;
    if (g_conn.kind != Kind::kFile && daemonGone(e) && !reconnected) {
      reconnected = true;
      closeConnection();
      g_conn.fd = connectDatagram(g_conn.path);
      if (g_conn.fd < 0) {
        e = errno;
        g_conn.named[0] = 0;  // the next event tries again from the start
        return e;
      }
      continue;
    }
    if (queueFull(e) && mayWait) {
      mayWait = false;
      pollfd pfd{g_conn.fd, POLLOUT, 0};
      if (::poll(&pfd, 1, kQueueWaitMs) > 0 && (pfd.revents & POLLOUT)) continue;
      return e;
    }
    if (e == EPIPE) closeConnection(), g_conn.named[0] = 0;  // the FIFO's reader left: reopen next time
    return e;
  }
}

// Formats `e` for the destination and hands it over; 0 or an errno.
int sendEvent(const EvtWireEvent &e, bool mayWait) {
  EvtWireBuf buf;
  evtWireInit(&buf);
  bool file = g_conn.kind == Kind::kFile;
  // A FIFO takes up to PIPE_BUF bytes in one piece; longer would interleave.
  size_t limit = g_conn.fifo ? PIPE_BUF : kEvtSyslogMax;
  if (g_conn.kind == Kind::kJournal)
    evtWireJournal(e, &buf);
  else if (g_conn.rfc5424)
    evtWireRfc5424(e, g_conn.host, KVX_VERSION_TEXT, limit, file, &buf);
  else
    evtWireLocal(e, limit, file, &buf);
  int r = buf.failed ? ENOMEM : deliver(buf.data, buf.len, mayWait);
  evtWireFree(&buf);
  return r;
}

}  // namespace

uint32_t posixErrorOf(int e) {
  switch (e) {
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case EMFILE: case ENFILE: return kErrTooManyOpen;
    case ENOSPC: case EDQUOT: case EFBIG: case EAGAIN: case ENOBUFS: return kErrLogFull;
    case ECONNREFUSED: return kErrServerUnavailable;
    case EPIPE: return kErrBrokenPipe;
    case ENXIO: return kErrPipeNotConnected;
    case EINVAL: return kErrInvalidParameter;
    default: return kErrAccessDenied;
  }
}

OsHandle posixEventRegister(const char *source) {
  int slot = 0;
  while (slot < kMaxSources && g_sources[slot].used) ++slot;
  if (slot == kMaxSources) {
    posixSetLastError(kErrTooManyOpen);
    return 0;
  }
  if (!ensureConnection()) {
    posixSetLastError(posixErrorOf(errno));
    return 0;
  }
  EventSource &s = g_sources[slot];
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
  if (g_conn.fd < 0 && !ensureConnection()) {  // closed by a failure since the register
    posixSetLastError(posixErrorOf(errno));
    return 0;
  }
  if (++g_conn.sequence > 2147483647u) g_conn.sequence = 1;  // RFC 5424's sequenceId range
  EvtWireEvent e{severityOf(type), id, s->tag, processId(), g_conn.sequence, count, strings, 0};
  // Events were dropped: the log is first told how many, without waiting.
  if (g_conn.lost) {
    EvtWireEvent notice = e;
    notice.severity = 4;
    notice.lost = g_conn.lost;
    int r = sendEvent(notice, false);
    if (r == 0) {
      g_conn.lost = 0;
      g_conn.dropping = false;
    } else if (!queueFull(r)) {  // the log is gone, not slow: this event fails the same way
      posixSetLastError(posixErrorOf(r));
      return 0;
    }
  }
  int r = g_conn.fd < 0 ? ENOTCONN : sendEvent(e, !g_conn.dropping);
  if (r == 0) {
    g_conn.dropping = false;
    return 1;
  }
  if (queueFull(r)) {
    ++g_conn.lost;
    g_conn.dropping = true;
  }
  posixSetLastError(posixErrorOf(r));
  return 0;
}

int posixEventDeregister(OsHandle src) {
  EventSource *s = sourceOf(src);
  if (!s) {
    posixSetLastError(kErrInvalidHandle);
    return 0;
  }
  s->used = false;  // the connection stays for the next event
  return 1;
}

void posixEventCloseForTests() {
  closeConnection();
  g_conn = Connection{};
}

}  // namespace kvx
#endif
