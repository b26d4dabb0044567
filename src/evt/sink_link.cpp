// The link of the sinks that move bytes, and the socket the syslog and
// journal sinks share: opened by the sink the configuration picks, kept for
// the process, renewed when the daemon restarts. It never blocks for long (a
// full queue gets a few milliseconds, then the event is counted lost, as is
// one sent while the daemon is away, and the count reported once the log
// takes events again) and never raises SIGPIPE.
// Results are Windows status codes.
#include "evt/sink_link.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "async/async.h"
#include "evt/evt_internal.h"
#include "os/os.h"

namespace kvx {

#ifndef KVX_VERSION_TEXT
#define KVX_VERSION_TEXT "0"  // the build gives the project's version
#endif
extern const char kEvtLibraryVersion[] = KVX_VERSION_TEXT;

}  // namespace kvx

namespace kvx {
namespace {

constexpr int kQueueWaitMs = 10;  // how long a full queue is waited for before an event is dropped
constexpr uint32_t kErrInvalidParameter = 87;
constexpr uint32_t kErrBrokenPipe = 109;
constexpr uint32_t kErrPipeNotConnected = 233;
constexpr uint32_t kErrServerUnavailable = 1722;

EvtLink &link() { return g_evt.link; }

// The daemon was restarted (its socket is new) or is gone.
bool daemonGone(int e) { return e == ECONNREFUSED || e == ENOTCONN || e == ENOENT || e == ECONNRESET; }

// A local socket where the platform has them, else HOST:PORT over UDP.
int connectSocket(const char *path) {
  if (osApi().localDatagramConnect) return osLocalDatagramConnect(path);
  return osUdpConnect(path);
}

// One attempt on the socket, no waiting: 0 or an errno.
int sendOnce(const char *p, size_t n) {
  if (asyncEvent(link().fd, kAsyncEventSocket, p, n)) return 0;  // the writer thread sends it
  int e = osSocketSend(link().fd, p, n);
  if (e && link().largeAsMemoryFile && osApi().socketSendAsMemoryFile && (e == EMSGSIZE || (e == ENOBUFS && n > 16384)))
    return osSocketSendAsMemoryFile(link().fd, p, n);
  return e;
}

// Hands one entry to the socket: a restarted daemon is reconnected once.
int deliverToSocket(const char *p, size_t n, bool mayWait) {
  bool reconnected = false;
  for (;;) {
    int e = sendOnce(p, n);
    if (e == 0) return 0;
    if (daemonGone(e) && !reconnected) {
      reconnected = true;
      osSocketClose(link().fd);
      link().fd = connectSocket(link().path);
      if (link().fd < 0) {
        e = errno;
        g_evt.sink.named[0] = 0;  // the next event tries again from the start
        return e;
      }
      continue;
    }
    if (evtLinkWaitForRoom(e, &mayWait)) continue;
    return e;
  }
}

// Formats `e` for the destination and hands it over; 0 or an errno.
int sendEvent(const EvtEvent &e, const EvtForm &form, EvtDeliver deliver, bool mayWait) {
  EvtWireBuf buf;
  evtWireInit(&buf);
  link().encode(e, form, &buf);
  int r = buf.failed ? ENOMEM : deliver(buf.data, buf.len, mayWait);
  evtWireFree(&buf);
  return r;
}

}  // namespace

uint32_t evtLinkStatusOf(int e) {
  if (e == EWOULDBLOCK) return kErrLogFull;  // EAGAIN's other name, where it has one
  switch (e) {
    case ENOENT: return kErrFileNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case EMFILE:
    case ENFILE: return kErrTooManyOpen;
    case ENOSPC:
    case EFBIG:
    case EAGAIN:
    case ENOBUFS: return kErrLogFull;
    case ECONNREFUSED: return kErrServerUnavailable;
    case EPIPE: return kErrBrokenPipe;
    case ENXIO: return kErrPipeNotConnected;
    case EINVAL: return kErrInvalidParameter;
    default: return kErrAccessDenied;
  }
}

const char *evtLinkReason(int e) {
  if (e == ELOOP) return "a symbolic link is at the path; it is not followed";
  if (e == EMLINK) return "the file has another name (a hard link); it is not written";
  return std::strerror(e ? e : EIO);
}

uint32_t evtLinkFailed(int e) {
  link().error = e;
  return evtLinkStatusOf(e);
}

uint32_t evtLinkCheckPath(const char *path) {
  if (*path && std::strlen(path) < sizeof link().path) return 0;
  return evtLinkFailed(ENOENT);
}

uint32_t evtLinkOpened(const char *path, int openError) {
  if (link().fd < 0) return evtLinkFailed(openError);
  std::snprintf(link().path, sizeof link().path, "%s", path);
  osHostName(link().host, sizeof link().host);
  link().toUtf8 = evtProcessToUtf8();
  return 0;
}

bool evtLinkQueueFull(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == ENOBUFS; }

bool evtLinkWaitForRoom(int e, bool *mayWait) {
  if (!evtLinkQueueFull(e) || !*mayWait) return false;
  *mayWait = false;
  return osWaitWritable(link().fd, kQueueWaitMs);
}

void evtLinkTag(const char *source, char *tag, size_t size) {
  // The tag ends at the first blank, colon or bracket in a syslog header.
  size_t i = 0;
  for (; source[i] && i + 1 < size; ++i) {
    unsigned char c = static_cast<unsigned char>(source[i]);
    tag[i] = (c <= ' ' || c == ':' || c == '[' || c == ']' || c == 0x7F) ? '_' : static_cast<char>(c);
  }
  tag[i] = 0;
}

EvtStatus evtLinkSend(const EvtEvent &e, const EvtForm &form, EvtDeliver deliver) {
  // Events were dropped: the log is first told how many, without waiting.
  if (link().lost) {
    EvtEvent notice = e;
    notice.type = kEvtTypeWarning;
    notice.lost = link().lost;
    int r = sendEvent(notice, form, deliver, false);
    if (r == 0) {
      link().lost = 0;
      link().dropping = false;
    } else if (!evtLinkQueueFull(r)) {  // the log is gone, not slow: this event fails the same way
      ++link().lost;
      return {true, evtLinkFailed(r), false};
    }
  }
  int r = link().fd < 0 ? ENOTCONN : sendEvent(e, form, deliver, !link().dropping);
  if (r == 0) {
    link().dropping = false;
    return {false, 0, false};
  }
  // Lost to a full queue or to an outage, the event is counted: the log is
  // told the count as a record of its own once it takes events again. A
  // datagram too large is this event's own failure, not the log's.
  if (r != EMSGSIZE) ++link().lost;
  if (evtLinkQueueFull(r)) link().dropping = true;
  return {true, evtLinkFailed(r), false};
}

void evtLinkClose() {
  if (link().fd >= 0) {
    asyncFlush();  // events queued for the descriptor go out before it closes
    if (link().datagram) osSocketClose(link().fd);
    else osAppendClose(link().fd);
  }
  link().fd = -1;
  link().datagram = link().largeAsMemoryFile = false;
  link().bom = true;
}

uint32_t evtLinkOpenSocket(const char *path, EvtEncoder encode, bool largeAsMemoryFile) {
  evtLinkClose();
  link().encode = encode;
  if (uint32_t r = evtLinkCheckPath(path)) return r;
  link().datagram = true;
  link().largeAsMemoryFile = largeAsMemoryFile;
  link().fd = connectSocket(path);
  return evtLinkOpened(path, errno);
}

void evtLinkSetBom(bool bom) { link().bom = bom; }

EvtStatus evtLinkWrite(const EvtEvent &e) {
  char tag[256];
  evtLinkTag(e.identifier ? e.identifier : e.source, tag, sizeof tag);
  EvtForm form{tag, link().host, kEvtLibraryVersion, kEvtSyslogMax, false, false, 0, link().bom, link().toUtf8};
  return evtLinkSend(e, form, deliverToSocket);
}

}  // namespace kvx
