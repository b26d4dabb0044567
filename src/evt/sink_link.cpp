// The Linux sinks' connection: opened by the sink the configuration picks,
// kept for the process, renewed when the daemon restarts. It never blocks for
// long (a full queue gets a few milliseconds, then the event is counted lost
// and the count reported once the log takes events again) and never raises
// SIGPIPE. Results are Windows status codes.
#ifndef _WIN32
#include "evt/sink_link.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "evt/evt_internal.h"
#include "os/os_posix_io.h"

#ifndef KVX_VERSION_TEXT
#define KVX_VERSION_TEXT "0"
#endif

namespace kvx {
namespace {

constexpr int kQueueWaitMs = 10;  // how long a full queue is waited for before an event is dropped

EvtLink &link() { return g_evt.link; }

bool queueFull(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == ENOBUFS; }

// The daemon was restarted (its socket is new) or is gone.
bool daemonGone(int e) { return e == ECONNREFUSED || e == ENOTCONN || e == ENOENT || e == ECONNRESET; }

// The errno of a failure, kept for its words, as a status code.
uint32_t failedWith(int e) {
  link().error = e;
  return posixErrorOf(e);
}

uint32_t opened(const char *path) {
  if (link().fd < 0) return failedWith(errno);
  std::snprintf(link().path, sizeof link().path, "%s", path);
  posixHostName(link().host, sizeof link().host);
  link().toUtf8 = evtProcessToUtf8();
  return 0;
}

// A path the link cannot name is "not found", as a missing one.
bool usable(const char *path) {
  if (*path && std::strlen(path) < sizeof link().path) return true;
  errno = ENOENT;
  return false;
}

// One attempt to hand the entry over, no waiting: 0 or an errno.
int sendOnce(const char *p, size_t n) {
  if (!link().datagram) return posixWriteNow(link().fd, p, n, link().fifo);
  int e = posixSendNow(link().fd, p, n);
  if (e && link().largeAsMemoryFile && (e == EMSGSIZE || (e == ENOBUFS && n > 16384)))
    return posixSendAsMemoryFile(link().fd, p, n);
  return e;
}

// Hands one entry over: a restarted daemon is reconnected once; a full
// queue is waited for a few milliseconds unless the last event was dropped.
// 0, or the errno of the failure.
int deliver(const char *p, size_t n, bool mayWait) {
  bool reconnected = false;
  for (;;) {
    int e = sendOnce(p, n);
    if (e == 0) return 0;
    if (link().datagram && daemonGone(e) && !reconnected) {
      reconnected = true;
      posixCloseFd(link().fd);
      link().fd = posixDatagramConnect(link().path);
      if (link().fd < 0) {
        e = errno;
        g_evt.sink.named[0] = 0;  // the next event tries again from the start
        return e;
      }
      continue;
    }
    if (queueFull(e) && mayWait) {
      mayWait = false;
      if (posixWaitWritable(link().fd, kQueueWaitMs)) continue;
      return e;
    }
    if (e == EPIPE) {  // the FIFO's reader left: reopen next time
      evtLinkClose();
      g_evt.sink.named[0] = 0;
    }
    return e;
  }
}

// Formats `e` for the destination and hands it over; 0 or an errno.
int sendEvent(const EvtEvent &e, const EvtForm &form, EvtEncoder encode, bool mayWait) {
  EvtWireBuf buf;
  evtWireInit(&buf);
  encode(e, form, &buf);
  int r = buf.failed ? ENOMEM : deliver(buf.data, buf.len, mayWait);
  evtWireFree(&buf);
  return r;
}

// An event file renamed or removed under the process (a log rotation that
// creates a new file) is noticed within a second: the path is compared with
// the open file at most once a second, and opened anew when it names
// another file or none. A file truncated in place is the same file.
void followRenamedFile(int64_t now) {
  EvtLink &l = link();
  if (l.datagram || l.fifo || l.fd < 0 || now == l.checked) return;
  l.checked = now;
  PosixFileId at{};
  if (posixPathId(l.path, &at) && at.dev == l.file.dev && at.ino == l.file.ino) return;
  bool fifo = false;
  int fd = posixAppendOpen(l.path, &fifo);
  if (fd < 0) return;  // the old file keeps the events until the path can be opened
  posixCloseFd(l.fd);
  l.fd = fd;
  l.fifo = fifo;
  if (!posixFileId(fd, &l.file)) l.file = {};
}

}  // namespace

uint32_t evtLinkOpenSocket(const char *path, EvtEncoder encode, bool largeAsMemoryFile) {
  evtLinkClose();
  link().encode = encode;
  if (!usable(path)) return failedWith(errno);
  link().datagram = true;
  link().largeAsMemoryFile = largeAsMemoryFile;
  link().fd = posixDatagramConnect(path);
  return opened(path);
}

uint32_t evtLinkOpenFile(const char *path, EvtEncoder encode) {
  evtLinkClose();
  link().encode = encode;
  if (!usable(path)) return failedWith(errno);
  link().fd = posixAppendOpen(path, &link().fifo);
  if (link().fd >= 0 && !posixFileId(link().fd, &link().file)) link().file = {};
  return opened(path);
}

void evtLinkSetForm(bool stamp, bool bom) {
  link().stamp = stamp;
  link().bom = bom;
}

void evtLinkClose() {
  posixCloseFd(link().fd);
  link().fd = -1;
  link().datagram = link().fifo = link().largeAsMemoryFile = link().stamp = false;
  link().bom = true;
  link().file = {};
  link().checked = 0;
}

EvtStatus evtLinkWrite(const EvtEvent &e) {
  followRenamedFile(e.seconds);
  EvtEncoder encode = link().encode;
  // The tag ends at the first blank, colon or bracket in a syslog header.
  char tag[256];
  size_t i = 0;
  for (; e.source[i] && i + 1 < sizeof tag; ++i) {
    unsigned char c = static_cast<unsigned char>(e.source[i]);
    tag[i] = (c <= ' ' || c == ':' || c == '[' || c == ']' || c == 0x7F) ? '_' : static_cast<char>(c);
  }
  tag[i] = 0;
  // A FIFO takes up to PIPE_BUF bytes in one piece; longer would interleave.
  EvtForm form{tag,          link().host, KVX_VERSION_TEXT, link().fifo ? PIPE_BUF : kEvtSyslogMax, !link().datagram,
               link().stamp, link().bom,  link().toUtf8};
  // Events were dropped: the log is first told how many, without waiting.
  if (link().lost) {
    EvtEvent notice = e;
    notice.type = kEvtTypeWarning;
    notice.lost = link().lost;
    int r = sendEvent(notice, form, encode, false);
    if (r == 0) {
      link().lost = 0;
      link().dropping = false;
    } else if (!queueFull(r)) {  // the log is gone, not slow: this event fails the same way
      return {true, failedWith(r), false};
    }
  }
  int r = link().fd < 0 ? ENOTCONN : sendEvent(e, form, encode, !link().dropping);
  if (r == 0) {
    link().dropping = false;
    return {false, 0, false};
  }
  if (queueFull(r)) {
    ++link().lost;
    link().dropping = true;
  }
  return {true, failedWith(r), false};
}

}  // namespace kvx
#endif
