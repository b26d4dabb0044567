// The queue and the sender thread of the sinks to a central collector. The
// caller encodes its event (RFC 5424, octet-counted where the transport
// wants it) and copies it into a ring of KVX_REMOTE_QUEUE bytes under a
// short lock; a full ring drops the newest event and counts it, so what is
// queued keeps its order. One sender thread per destination connects,
// reconnects with back-off and sends; after an outage the count of events
// lost goes first, as a record of its own. Outages and their ends are told
// in words by the next caller (only a caller may speak: it holds the
// process lock the diagnostics need). Close, and exit, wait for the queue
// at most KVX_REMOTE_DRAIN_MS and tell what was left. A child after fork()
// has no sender thread: it drops what its parent had queued (the parent
// sends that) and starts a thread of its own with its first event.
#include "evt/remote.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "diag/diag.h"
#include "evt/evt_internal.h"
#include "evt/evt_types.h"
#include "evt/sink_wire.h"
#include "fs/env.h"
#include "mem/pool.h"
#include "os/os.h"
#include "txt/txt.h"

namespace kvx {

using Clock = std::chrono::steady_clock;

struct EvtRemote {
  const EvtRemoteLink *link;
  EvtRemoteConn conn;
  char url[300];
  std::mutex mu;                 // guards what follows up to `thread`
  std::condition_variable wake;  // the sender: events queued, or stop
  std::condition_variable idle;  // the closer: the queue is empty
  char *ring = nullptr;
  size_t cap = 0, head = 0, used = 0;  // bytes: frames as a 4-byte length and the frame
  uint64_t lost = 0;                   // lost and not yet told to the collector
  uint64_t outageLost = 0;             // lost since the outage began, for the words at its end
  bool stopping = false;
  Clock::time_point deadline{};  // when stopping: the drain's end
  bool down = false;             // the collector cannot be reached now
  bool downToTell = false, upToTell = false;
  char downWhy[400] = "";
  char tag[256] = "";  // the last event's source, for the lost-count record
  bool running = false;
  intptr_t thread = 0;
  // The encoder's form and the sender's own buffer.
  char hostName[256] = "";
  bool bom = true;
  Conversion *toUtf8 = nullptr;
  int drainMs = 2000;
  unsigned forkCount = 0;
  char *batch = nullptr;
  uint64_t unconfirmed = 0;  // frames sent on the stream since it was last seen whole
};

namespace {

constexpr size_t kDefaultQueue = 4u << 20;
constexpr size_t kMinQueue = 16u << 10, kMaxQueue = 1u << 30;
constexpr int kDefaultDrainMs = 2000, kMaxDrainMs = 600000;
constexpr size_t kFrameMax = kEvtSyslogMax + 16;  // an event cut to the syslog limit, with its count
constexpr size_t kBatchBytes = 64u << 10;         // what the sender takes out of the queue at once
constexpr int kBatchFrames = 16;                  // and frames at most: a broken stream loses no more unseen
constexpr int kFirstBackoffMs = 50, kMaxBackoffMs = 2000;
constexpr int kConnectMs = 2000;  // how long one connection attempt may take
constexpr int kSliceMs = 100;     // how long a wait of the sender goes without looking at the stop flag
constexpr auto kIdleCheck = std::chrono::milliseconds(500);

EvtRemote *&current() { return g_evt.remote; }

// A decimal setting in [lo, hi]; `fallback` (and words once) for a value that is not one.
uint64_t setting(EnvVar var, uint64_t fallback, uint64_t lo, uint64_t hi) {
  const char *v = envVar(var);
  if (!v || !*v) return fallback;
  char *end = nullptr;
  errno = 0;
  unsigned long long n = std::strtoull(v, &end, 10);
  if (*v >= '0' && *v <= '9' && !*end && errno == 0 && n >= lo && n <= hi) return n;
  diagWords("%s=\"%s\" is not a number from %llu to %llu; %llu is used", envVarName(var), v,
            static_cast<unsigned long long>(lo), static_cast<unsigned long long>(hi),
            static_cast<unsigned long long>(fallback));
  return fallback;
}

// "HOST:PORT" split at the last colon, "[v6]:PORT" unbracketed; false when it is not one.
bool splitTarget(const char *target, EvtRemoteConn *c) {
  const char *colon = std::strrchr(target, ':');
  if (!colon || colon == target) return false;
  size_t n = static_cast<size_t>(colon - target);
  const char *host = target;
  if (target[0] == '[') {
    if (n < 3 || target[n - 1] != ']') return false;
    ++host, n -= 2;
  } else if (std::memchr(target, ':', n)) {
    return false;  // an IPv6 address takes brackets
  }
  size_t portLen = std::strlen(colon + 1);
  if (portLen == 0 || portLen > 5 || std::strspn(colon + 1, "0123456789") != portLen) return false;
  long port = std::strtol(colon + 1, nullptr, 10);
  if (port < 1 || port > 65535 || n >= sizeof c->host || std::strlen(target) >= sizeof c->hostPort) return false;
  std::memcpy(c->host, host, n);
  c->host[n] = 0;
  std::snprintf(c->port, sizeof c->port, "%ld", port);
  std::snprintf(c->hostPort, sizeof c->hostPort, "%s", target);
  return true;
}

// Ring copies, wrapping at the end.
void ringPut(EvtRemote &r, size_t at, const void *p, size_t n) {
  at %= r.cap;
  size_t first = std::min(n, r.cap - at);
  std::memcpy(r.ring + at, p, first);
  std::memcpy(r.ring, static_cast<const char *>(p) + first, n - first);
}
void ringGet(const EvtRemote &r, size_t at, void *p, size_t n) {
  at %= r.cap;
  size_t first = std::min(n, r.cap - at);
  std::memcpy(p, r.ring + at, first);
  std::memcpy(static_cast<char *>(p) + first, r.ring, n - first);
}
uint32_t frameLen(const EvtRemote &r, size_t at) {
  uint32_t n;
  ringGet(r, at, &n, sizeof n);
  return n;
}
void pop(EvtRemote &r, size_t bytes) {
  r.head = (r.head + bytes) % r.cap;
  r.used -= bytes;
  if (!r.used) r.idle.notify_all();
}

// Frames an encoded event as RFC 6587's octet count where the transport wants it.
size_t frame(const EvtRemote &r, const EvtWireBuf &buf, char *out, size_t size) {
  size_t n = std::min(buf.len, size - 16);
  if (!r.link->octetCounted) {
    std::memcpy(out, buf.data, n);
    return n;
  }
  int k = std::snprintf(out, size, "%zu ", n);
  std::memcpy(out + k, buf.data, n);
  return static_cast<size_t>(k) + n;
}

void encode(const EvtRemote &r, const EvtEvent &e, const char *tag, EvtWireBuf *buf) {
  EvtForm form{tag, r.hostName, kEvtLibraryVersion, kEvtSyslogMax, false, false, 0, r.bom, r.toUtf8};
  evtEncodeRfc5424(e, form, buf);
}

// The sender's sleep between attempts, cut short when a drain runs out.
void pause(EvtRemote &r, int ms) {
  std::unique_lock lock(r.mu);
  r.wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return r.stopping && Clock::now() >= r.deadline; });
}

void goneDown(EvtRemote &r) {
  std::lock_guard lock(r.mu);
  if (r.down) return;
  r.down = r.downToTell = true;
  r.upToTell = false;
  std::snprintf(r.downWhy, sizeof r.downWhy, "%s", r.conn.why[0] ? r.conn.why : std::strerror(ECONNREFUSED));
}

// The stream broke: what was sent on it since it was last seen whole is lost.
void broken(EvtRemote &r) {
  r.link->disconnect(&r);
  std::lock_guard lock(r.mu);
  r.lost += r.unconfirmed;
  r.outageLost += r.unconfirmed;
  r.unconfirmed = 0;
}

// Sends the record of the events lost, first on a new connection: 0 or an errno.
int sendLostRecord(EvtRemote &r) {
  EvtEvent notice;
  char tag[256];
  {
    std::lock_guard lock(r.mu);
    notice.lost = r.lost;
    std::memcpy(tag, r.tag, sizeof tag);
  }
  if (!notice.lost) return 0;
  notice.type = kEvtTypeWarning;
  osClockNow(&notice.seconds, &notice.micros);
  notice.pid = osGetPid();
  EvtWireBuf buf;
  evtWireInit(&buf);
  encode(r, notice, tag, &buf);
  size_t n = frame(r, buf, r.batch, kFrameMax);
  evtWireFree(&buf);
  int e = r.link->send(&r, r.batch, n);
  if (e) return e;
  std::lock_guard lock(r.mu);
  r.lost -= notice.lost;
  return 0;
}

// Takes up to a batch out of the queue's head (it stays queued): frames and bytes.
int takeBatch(EvtRemote &r, size_t *bytes) {
  std::lock_guard lock(r.mu);
  int frames = 0;
  size_t at = 0, out = 0;
  while (frames < kBatchFrames && at < r.used) {
    uint32_t n = frameLen(r, r.head + at);
    if (out + n > kBatchBytes) break;
    ringGet(r, r.head + at + 4, r.batch + out, n);
    out += n;
    at += 4 + n;
    ++frames;
  }
  *bytes = at;
  return frames;
}

// Sends the batch at the queue's head; sent frames leave the queue. False when the stream broke.
bool sendBatch(EvtRemote &r) {
  size_t bytes = 0;
  int frames = takeBatch(r, &bytes);
  size_t off = 0;
  (void)bytes;
  for (int i = 0; i < frames; ++i) {
    uint32_t n;
    {
      std::lock_guard lock(r.mu);
      n = frameLen(r, r.head);
    }
    if (r.link->send(&r, r.batch + off, n) != 0) return false;
    off += n;
    std::lock_guard lock(r.mu);
    pop(r, 4 + n);
    if (!r.link->acknowledged) ++r.unconfirmed;
  }
  return true;
}

// Waits for work: events queued, a stop, or a time to look whether the stream still stands.
bool waitForWork(EvtRemote &r, bool connected) {
  std::unique_lock lock(r.mu);
  for (;;) {
    if (r.stopping && (!r.used || Clock::now() >= r.deadline)) return false;
    if (r.used) return true;
    bool woken = r.wake.wait_for(lock, kIdleCheck, [&] { return r.used || r.stopping; });
    if (!woken && connected && r.unconfirmed) return true;  // idle: see whether the stream stood
  }
}

void run(void *p) {
  EvtRemote &r = *static_cast<EvtRemote *>(p);
  bool connected = false;
  int backoff = kFirstBackoffMs;
  while (waitForWork(r, connected)) {
    if (!connected) {
      r.conn.why[0] = 0;
      if (r.link->connect(&r) != 0) {
        goneDown(r);
        pause(r, backoff);
        backoff = std::min(backoff * 2, kMaxBackoffMs);
        continue;
      }
      connected = true;
      backoff = kFirstBackoffMs;
    }
    if (!r.link->whole(&r) || sendLostRecord(r) != 0) {
      broken(r);
      connected = false;
      goneDown(r);
      continue;
    }
    {
      std::lock_guard lock(r.mu);
      r.unconfirmed = 0;  // the stream stood after what was sent before
      if (r.down) {
        r.down = false;
        r.upToTell = true;  // after the words of the outage, if no caller has told them yet
      }
    }
    if (!sendBatch(r)) {
      broken(r);
      connected = false;
      goneDown(r);
    }
  }
  if (connected) r.link->disconnect(&r);
  if (r.link->finish) r.link->finish(&r);
}

// What the sender found, told by a caller (who may speak) once each.
void tellNews(EvtRemote &r) {
  char why[400] = "";
  uint64_t lost = 0;
  bool down = false, up = false;
  {
    std::lock_guard lock(r.mu);
    if (!r.downToTell && !r.upToTell) return;
    down = r.downToTell;
    up = r.upToTell;
    std::memcpy(why, r.downWhy, sizeof why);
    if (up) {
      lost = r.outageLost;
      r.outageLost = 0;
    }
    r.downToTell = r.upToTell = false;
  }
  if (down) diagWords("%s cannot be reached (%s); events are queued until it can", r.url, why);
  if (up && lost)
    diagWords("%s is reached again; %llu event%s lost while it could not be", r.url,
              static_cast<unsigned long long>(lost), lost == 1 ? " was" : "s were");
  else if (up) diagWords("%s is reached again; no event was lost", r.url);
}

bool startSender(EvtRemote &r) {
  if (r.running) return true;
  r.forkCount = osForkCount();
  r.thread = osThreadStart(run, &r);
  r.running = r.thread != 0;
  return r.running;
}

void stopSender(EvtRemote &r) {
  if (!r.running) return;
  {
    std::lock_guard lock(r.mu);
    r.stopping = true;
    r.deadline = Clock::now() + std::chrono::milliseconds(r.drainMs);
  }
  r.wake.notify_all();
  osThreadJoin(r.thread);
  r.running = false;
}

void release(EvtRemote *r) {
  sysFree(r->ring, kSrcEvtRemote, __LINE__);
  sysFree(r->batch, kSrcEvtRemote, __LINE__);
  r->~EvtRemote();
  sysFree(r, kSrcEvtRemote, __LINE__);
}

EvtRemote *create(const EvtRemoteLink &link, const EvtRemoteConn &conn, const char *url) {
  void *p = sysAlloc(sizeof(EvtRemote), kSrcEvtRemote, __LINE__);
  if (!p) return nullptr;
  auto *r = new (p) EvtRemote;
  r->link = &link;
  r->conn = conn;
  std::snprintf(r->url, sizeof r->url, "%s", url);
  r->cap = static_cast<size_t>(setting(kEnvRemoteQueue, kDefaultQueue, kMinQueue, kMaxQueue));
  r->drainMs = static_cast<int>(setting(kEnvRemoteDrainMs, kDefaultDrainMs, 0, kMaxDrainMs));
  r->ring = static_cast<char *>(sysAlloc(r->cap, kSrcEvtRemote, __LINE__));
  r->batch = static_cast<char *>(sysAlloc(kBatchBytes + kFrameMax, kSrcEvtRemote, __LINE__));
  if (!r->ring || !r->batch) {
    release(r);
    return nullptr;
  }
  osHostName(r->hostName, sizeof r->hostName);
  r->toUtf8 = evtProcessToUtf8();
  const char *bom = envVar(kEnvSyslogBom);
  r->bom = !bom || std::strcmp(bom, "0") != 0;
  return r;
}

// In a child after fork(): the parent's sender is not here and its lock may
// be held for ever. The child keeps the settings and starts empty.
void renewAfterFork() {
  EvtRemote *old = current();
  old->link->abandon(old);
  EvtRemote *fresh = create(*old->link, old->conn, old->url);
  if (fresh) {
    fresh->conn.fd = -1;
    fresh->conn.session = nullptr;
    fresh->conn.settings = nullptr;
  }
  current() = fresh;  // the old record stays: its lock cannot be trusted to free it
}

EvtRemoteCounts countsOf(EvtRemote &r) {
  std::lock_guard lock(r.mu);
  EvtRemoteCounts c{0, r.lost};
  for (size_t at = 0; at < r.used; at += 4 + frameLen(r, r.head + at)) ++c.queued;
  return c;
}

// At exit the queue is drained for its time and what is left told.
void drainAtExit() {
  osLockProcess();
  evtRemoteClose();
  osUnlockProcess();
}

}  // namespace

EvtRemoteConn &evtRemoteConn(EvtRemote *r) { return r->conn; }

EvtRemoteCounts evtRemoteCounts() { return current() ? countsOf(*current()) : EvtRemoteCounts{0, 0}; }

bool evtRemoteMayWait(EvtRemote *r) {
  std::lock_guard lock(r->mu);
  return !r->stopping || Clock::now() < r->deadline;
}

int evtRemoteWaitStream(EvtRemote *r, int fd, bool write) {
  while (evtRemoteMayWait(r))
    if (write ? osWaitWritable(fd, kSliceMs) : osWaitReadable(fd, kSliceMs)) return 0;
  return ETIMEDOUT;
}

int evtRemoteStreamConnect(EvtRemote *r) {
  EvtRemoteConn &c = r->conn;
  c.fd = osTcpConnect(c.hostPort, kConnectMs);
  if (c.fd >= 0) return 0;
  int e = errno;
  std::snprintf(c.why, sizeof c.why, "connecting to %s: %s", c.hostPort, std::strerror(e));
  return e;
}

int evtRemoteStreamSend(EvtRemote *r, const char *p, size_t n) {
  EvtRemoteConn &c = r->conn;
  while (n) {
    int32_t w = osStreamSend(c.fd, p, static_cast<uint32_t>(std::min<size_t>(n, 1u << 20)));
    if (w > 0) {
      p += w, n -= static_cast<size_t>(w);
      continue;
    }
    int e = w < 0 ? errno : EPIPE;
    if (w < 0 && (e == EAGAIN || e == EWOULDBLOCK || e == EINTR)) e = evtRemoteWaitStream(r, c.fd, true);
    if (e) {
      std::snprintf(c.why, sizeof c.why, "sending to %s: %s", c.hostPort, std::strerror(e));
      return e;
    }
  }
  return 0;
}

bool evtRemoteStreamWhole(EvtRemote *r) {
  char unasked[512];
  for (int i = 0; i < 64; ++i) {  // a collector that talks on is read again next time
    int32_t got = osStreamReceive(r->conn.fd, unasked, sizeof unasked);
    if (got > 0) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    std::snprintf(r->conn.why, sizeof r->conn.why, "%s %s", r->conn.hostPort,
                  got == 0 ? "closed the connection" : std::strerror(errno));
    return false;
  }
  return true;
}

void evtRemoteStreamClose(EvtRemote *r) {
  if (r->conn.fd >= 0) osSocketClose(r->conn.fd);
  r->conn.fd = -1;
}

const char *evtRemoteTarget(const char *url, const char *scheme) {
  size_t n = std::strlen(scheme);
  if (txtCompareNoCaseN(url, scheme, n) != 0 || std::strncmp(url + n, "://", 3) != 0) return nullptr;
  return url + n + 3;
}

uint32_t evtRemoteOpen(const EvtRemoteLink &link, const char *url) {
  evtRemoteClose();
  EvtRemoteConn conn;
  const char *target = evtRemoteTarget(url, link.scheme);
  if (!target || !splitTarget(target, &conn)) {
    std::snprintf(g_evt.sink.why, sizeof g_evt.sink.why,
                  "KVX_EVENTLOG=\"%s\" names no HOST:PORT (a port from 1 to 65535; an IPv6 address in brackets)", url);
    return kErrPathNotFound;
  }
  const char *files[] = {envVar(kEnvTlsCaFile), envVar(kEnvTlsCertFile), envVar(kEnvTlsKeyFile)};
  char *into[] = {conn.caFile, conn.certFile, conn.keyFile};
  for (int i = 0; i < 3; ++i) std::snprintf(into[i], sizeof conn.caFile, "%s", files[i] ? files[i] : "");
  current() = create(link, conn, url);
  if (!current()) {
    std::snprintf(g_evt.sink.why, sizeof g_evt.sink.why, "%s: no memory for a queue of its events", url);
    return kErrTooManyOpen;
  }
  static bool atExitSet = false;  // once for the process, whichever destination comes later
  if (!atExitSet) atExitSet = std::atexit(drainAtExit) == 0;
  return 0;
}

EvtStatus evtRemoteWrite(const EvtEvent &e) {
  if (current() && current()->running && current()->forkCount != osForkCount()) renewAfterFork();
  EvtRemote *r = current();
  if (!r) return {true, kErrTooManyOpen, false};
  tellNews(*r);
  char tag[256];
  evtLinkTag(e.identifier ? e.identifier : e.source, tag, sizeof tag);  // as the syslog socket names it
  EvtWireBuf buf;
  evtWireInit(&buf);
  encode(*r, e, tag, &buf);
  char framed[kFrameMax];
  size_t n = buf.failed ? 0 : frame(*r, buf, framed, sizeof framed);
  evtWireFree(&buf);
  if (!startSender(*r)) {
    std::snprintf(g_evt.sink.why, sizeof g_evt.sink.why, "%s: no sender thread could be started", r->url);
    return {true, kErrTooManyOpen, false};
  }
  bool queued = false;
  {
    std::lock_guard lock(r->mu);
    std::memcpy(r->tag, tag, sizeof tag);
    if (n && r->used + 4 + n <= r->cap) {
      uint32_t len = static_cast<uint32_t>(n);
      ringPut(*r, r->head + r->used, &len, 4);
      ringPut(*r, r->head + r->used + 4, framed, n);
      r->used += 4 + n;
      queued = true;
    } else {
      ++r->lost;
      ++r->outageLost;
    }
  }
  if (queued) r->wake.notify_one();
  // A full queue counts the event lost, as a full local log does: told when the collector takes events again.
  return {false, 0, false};
}

void evtRemoteClose() {
  EvtRemote *r = current();
  if (!r) return;
  current() = nullptr;
  if (r->running && r->forkCount != osForkCount()) {  // a child's copy of its parent's sender
    r->link->abandon(r);
    return;
  }
  stopSender(*r);
  tellNews(*r);
  EvtRemoteCounts counts = countsOf(*r);
  uint64_t left = counts.queued + counts.lost;
  if (left)
    diagWords("%llu event%s not sent to %s in the %d ms given at close", static_cast<unsigned long long>(left),
              left == 1 ? " was" : "s were", r->url, r->drainMs);
  r->link->disconnect(r);
  release(r);
}

bool evtRemoteWants(const EvtConfig &c, const char *scheme) {
  return osApi().tcpConnect && evtRemoteTarget(c.log, scheme);
}

const char *evtRemoteWhere(const EvtConfig &c) { return c.log; }

uint32_t evtRemoteMissing(const EvtConfig &c, const char *sink, const char *library) {
  std::snprintf(g_evt.sink.why, sizeof g_evt.sink.why,
                "KVX_EVENTLOG=\"%s\": this build of kvxlog has no %s sink (it was built without %s)", c.log, sink,
                library);
  return kErrFileNotFound;
}

}  // namespace kvx
