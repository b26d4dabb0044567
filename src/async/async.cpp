// The asynchronous mode: its settings, the console path's hooks, and the
// writer thread's life (started at the first line, in a child after fork()
// again, ended at exit). Lines are queued under the process lock (they come
// from the routing) but the queue takes no lock: the writer never waits for
// the process lock, so a caller may wait for room while holding it.
#include "async/async.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "async/drain.h"
#include "diag/diag.h"
#include "fs/console.h"
#include "fs/env.h"
#include "fs/file.h"
#include "mem/pool.h"
#include "txt/txt.h"

namespace kvx {

constinit AsyncState g_async;
KVX_THREAD_WORD int t_asyncBuilding = 0;

namespace {

enum : int { kWriterNone = 0, kWriterStarting = 1, kWriterRunning = 2 };

constexpr uint64_t kQueueMin = 64 * 1024;
constexpr uint64_t kQueueMax = uint64_t{1} << 30;
constexpr uint32_t kJoinBytes = 64 * 1024;
constexpr const char kSrcAsync[] = "async";

// A line being built on this thread; a second one for a handler's line
// begun inside the first.
thread_local char t_line[2][kConsoleLineMax];

int32_t writeConsole(const void *p, uint32_t n) { return fsConsoleWrite(p, n); }
int32_t writeStderr(const void *p, uint32_t n) { return osStderrWrite(p, n); }
// An event the caller encoded, to the descriptor it named: a full socket
// queue or FIFO is waited for once, a few milliseconds, as the caller would.
int writeEvent(const AsyncEventHead &to, const char *p, uint32_t n) {
  constexpr int kWaitMs = 10;
  for (int tries = 0;; ++tries) {
    int e =
        to.how == kAsyncEventSocket ? osSocketSend(to.fd, p, n) : osAppendWrite(to.fd, p, n, to.how == kAsyncEventFifo);
    bool full = e == EAGAIN || e == EWOULDBLOCK || e == ENOBUFS;
    if (e == 0 || !full || tries > 0 || !osWaitWritable(to.fd, kWaitMs)) return e;
  }
}
constexpr AsyncOutput kThreadOutput = {writeConsole, writeStderr, writeEvent};

bool is(const char *v, const char *word) { return v && txtCompareNoCase(v, word) == 0; }

int modeOf(const char *v) {
  if (!v || !*v || is(v, "off")) return kAsyncOff;
  if (is(v, "thread")) return kAsyncThread;
  if (is(v, "process")) return kAsyncProcess;
  return -1;
}

// KVX_ASYNC_QUEUE in KiB, rounded up to a power of two within the bounds.
uint64_t queueBytes(const char *v) {
  uint64_t kib = v && *v ? std::strtoull(v, nullptr, 10) : 0;
  uint64_t want = kib ? kib * 1024 : g_async.queueBytes;
  uint64_t size = kQueueMin;
  while (size < want && size < kQueueMax) size <<= 1;
  return size;
}

KVX_THREAD_WORD bool t_writer = false;  // this thread is the writer

void writerBody(void *) {
  t_writer = true;
  AsyncJoin j{&kThreadOutput, nullptr, g_async.joinBytes, kJoinBytes, 0};
  asyncWriterLoop(g_async.ring, &j, nullptr);
}

// The ring: in this process's memory, or in process mode in a memory file
// the writer process maps too.
bool makeRing() {
  size_t bytes = asyncRingBlockSize(g_async.queueBytes);
  void *block = nullptr;
  if (g_async.mode == kAsyncProcess) block = osApi().sharedCreate(bytes, &g_async.ringFd);
  else if ((block = sysAlloc(bytes, kSrcAsync, __LINE__))) std::memset(block, 0, bytes);
  if (block) g_async.ring = asyncRingInit(block, g_async.queueBytes, g_async.mode == kAsyncProcess);
  g_async.toldDropped = g_async.toldEventsLost = 0;
  return block != nullptr;
}

void dropRing() {
  AsyncRing *r = g_async.ring;
  g_async.ring = nullptr;
  if (!r) return;
  if (!r->shared) return sysFree(r, kSrcAsync, __LINE__);
  osApi().sharedRelease(r, asyncRingBlockSize(r->size), g_async.ringFd);
  g_async.ringFd = -1;
}

// The writer process lies beside the library's own file.
bool helperPath(char *path, size_t size) {
  constexpr char kName[] = "kvxlog-writer";
  if (!osApi().moduleDir || !osApi().moduleDir(path, size - sizeof kName - 1)) return false;
  size_t n = std::strlen(path);
  path[n] = osPathSeparator();
  std::memcpy(path + n + 1, kName, sizeof kName);
  return true;
}

// Process mode: the writer process, handed the ring and this process's
// standard output and error, and told whose end to watch for.
bool startHelper() {
  char path[1100];
  if (!helperPath(path, sizeof path)) return false;
  char pid[24];
  std::snprintf(pid, sizeof pid, "%d", osGetPid());
  const int fds[] = {g_async.ringFd, 1, 2};
  g_async.helper = osApi().spawn(path, pid, fds, 3);
  if (g_async.helper > 0) g_async.helperWatch = osApi().watchProcess(g_async.helper);
  return g_async.helper > 0;
}

bool helperGone() {
  return g_async.helper > 0 && g_async.helperWatch >= 0 && osApi().processEnded(g_async.helperWatch);
}

void forgetHelper() {
  if (g_async.helperWatch >= 0) osClose(g_async.helperWatch);
  g_async.helperWatch = -1;
  g_async.helper = -1;
}

// What the writer left, written from this thread (it is gone, or it is this
// thread): a record never finished is passed over.
void drainHere(AsyncRing *r) {
  static char rest[kAsyncRecordMax];
  AsyncJoin j{&kThreadOutput, nullptr, rest, sizeof rest, 0};
  while (asyncDrainOnce(r, &j) > 0 || asyncRingSkipUnfinished(r)) {}
}

// A fatal signal: the writer is asked to write everything and end, and is
// waited for a while; what it leaves (it is the thread that faulted, or it
// cannot write) is written from here. Atomics, futexes and writes only.
void drainOnFatal() {
  AsyncRing *r = g_async.ring;
  if (!r || r->shared || g_async.writer.load() != kWriterRunning) return;
  constexpr int kWaitMs = 10, kWaits = 200;
  if (!t_writer) {
    asyncRingStop(r);
    for (int i = 0; i < kWaits && r->tail.load() != (r->head.load() & ~kAsyncSleeping); ++i)
      osSleepWhileSharedWord(&r->freed, r->freed.load(), kWaitMs);
  }
  drainHere(r);
}

// A writer that starts: then the fatal signals' drain is in place.
bool startThread() {
  g_async.thread = osThreadStart(writerBody, nullptr);
  if (g_async.thread == 0) return false;
  if (osApi().catchFatal) osApi().catchFatal(drainOnFatal);
  return true;
}

// The writer process ended under a waiting caller (killed, or it failed): a
// writer thread takes the same ring over, so what is queued still goes out.
bool takeOver() {
  osApi().waitProcess(g_async.helper);
  forgetHelper();
  diagWords("the writer process ended; a writer thread writes the lines");
  return startThread();
}

// The ring, and the writer started when it is not running in this process.
// False when neither can be had: the line is then written at once.
bool ready() {
  if (g_async.writer.load(std::memory_order_acquire) == kWriterRunning) return true;
  int none = kWriterNone;
  if (!g_async.writer.compare_exchange_strong(none, kWriterStarting)) return false;  // being started, here
  bool shared = g_async.mode == kAsyncProcess;
  if (g_async.thread) {  // a writer that ended still touches its ring on the way out
    osThreadJoin(g_async.thread);
    g_async.thread = 0;
  }
  if (g_async.ring && (g_async.ring->size != g_async.queueBytes || bool(g_async.ring->shared) != shared))
    dropRing();  // another size or mode, while no writer runs
  if (!g_async.joinBytes) g_async.joinBytes = static_cast<char *>(sysAlloc(kJoinBytes, kSrcAsync, __LINE__));
  bool made = (g_async.ring || makeRing()) && g_async.joinBytes;
  bool started = made && shared && startHelper();
  if (made && !started) {
    if (shared) diagWords("the writer process cannot start (%s); a writer thread writes the lines", "kvxlog-writer");
    started = startThread();
  }
  if (!started) {
    g_async.writer.store(kWriterNone);
    g_async.on.store(false);
    diagWords("the asynchronous writer cannot start; lines are written at once");
    return false;
  }
  g_async.writer.store(kWriterRunning, std::memory_order_release);
  return true;
}

void writeAtOnce(const char *p, uint32_t n, uint32_t kind) {
  if (kind == kAsyncStderr) (void)osStderrWrite(p, n);
  else fsStdoutWrite(p, n);
}

void tellDropped() {
  if (!g_async.ring) return;
  uint64_t d = g_async.ring->dropped.load(), lost = g_async.ring->eventsLost.load();
  if (d != g_async.toldDropped)
    diagWords("%llu console line%s or event%s dropped: the queue was full (KVX_ASYNC_FULL=drop)",
              static_cast<unsigned long long>(d - g_async.toldDropped), d - g_async.toldDropped == 1 ? "" : "s",
              d - g_async.toldDropped == 1 ? " was" : "s were");
  if (lost != g_async.toldEventsLost)
    diagWords("%llu event%s not delivered: the destination refused the writer",
              static_cast<unsigned long long>(lost - g_async.toldEventsLost),
              lost - g_async.toldEventsLost == 1 ? " was" : "s were");
  g_async.toldDropped = d;
  g_async.toldEventsLost = lost;
}

// Ends the writer once the queue is empty and waits for it (it needs no lock
// to finish). writerGone: it is ended already, and what is left is written
// here.
void endWriter(bool writerGone) {
  AsyncRing *r = g_async.ring;
  if (!r || g_async.writer.load() != kWriterRunning) return;
  if (!writerGone) {
    asyncRingStop(r);
    if (g_async.helper > 0) {
      osApi().waitProcess(g_async.helper);
      forgetHelper();
    } else {
      // Its own word says it ended: a join could wait for the loader lock a
      // DLL's unload holds.
      asyncRingWaitEnded(r);
      if (osApi().atFork) {  // POSIX: no loader lock to wait for, so the thread is joined
        osThreadJoin(g_async.thread);
        g_async.thread = 0;
      }
    }
  }
  drainHere(r);
  r->stop.store(0);
  g_async.writer.store(kWriterNone);
}

// fork(): the parent's queue is written before the child is made; the child
// starts with an empty queue and no writer, which its first line starts.
void beforeFork() {
  if (asyncOn()) asyncFlush();
}
void inChild() {
  AsyncRing *r = g_async.ring;
  if (!r) return;
  g_async.writer.store(kWriterNone);
  forgetHelper();
  g_async.toldDropped = g_async.toldEventsLost = 0;
  if (r->shared) return dropRing();  // the parent's writer process still drains it
  // Only what the parent had not written yet is cleared: the rest of the
  // ring is zeroes already, and the parent's writer thread is not here.
  g_async.thread = 0;
  asyncRingRelease(r, (r->head.load() & ~kAsyncSleeping) - r->tail.load());
  r->head.store(r->tail.load());
  r->stop.store(0);
  r->waiters.store(0);
}

}  // namespace

void asyncStartup() {
  static bool hooked = false;  // start-up may run again (the reset tests)
  if (!hooked && osApi().atFork) osApi().atFork(beforeFork, nullptr, inChild);
  hooked = true;
  g_async.drop = is(envVar(kEnvAsyncFull), "drop");
  g_async.queueBytes = queueBytes(envVar(kEnvAsyncQueue));
  const char *v = envVar(kEnvAsync);
  if (asyncSetMode(v) != 0)
    diagWords("KVX_ASYNC=\"%s\" is not one of off, thread, process here; lines are written at once", v);
}

int asyncSetMode(const char *v) {
  int mode = modeOf(v);
  char path[1100];
  if (mode < 0 || (mode == kAsyncProcess && (!osApi().spawn || !helperPath(path, sizeof path) || osAccess(path) != 0)))
    return -1;
  if (mode == g_async.mode) return 0;
  g_async.on.store(false);
  endWriter(false);  // the next line starts the writer of the new mode
  tellDropped();
  g_async.mode = mode;
  if (mode != kAsyncOff) g_async.on.store(true);
  return 0;
}

void asyncFlush() {
  if (!asyncOn() || g_async.writer.load() != kWriterRunning) return;
  if (!asyncRingWaitDone(g_async.ring, helperGone) && takeOver()) asyncRingWaitDone(g_async.ring, nullptr);
  tellDropped();
}

void asyncShutdown(bool writerGone) {
  if (!asyncOn()) return;
  g_async.on.store(false);  // a line from here on is written at once
  endWriter(writerGone);
  tellDropped();
}

char *asyncLineBegin() { return t_line[t_asyncBuilding++ > 0 ? 1 : 0]; }

void asyncLineCommit(uint32_t n) {
  int depth = --t_asyncBuilding;
  asyncLine(t_line[depth > 0 ? 1 : 0], n, kAsyncStdout);
}

void asyncLine(const char *p, uint32_t n, uint32_t kind) {
  if (n > kAsyncRecordMax) n = kAsyncRecordMax;
  if (!ready()) return writeAtOnce(p, n, kind);
  AsyncRecord *rec = asyncRingReserve(g_async.ring, n, !g_async.drop, helperGone);
  if (!rec && helperGone() && takeOver()) rec = asyncRingReserve(g_async.ring, n, !g_async.drop, nullptr);
  if (!rec) return;  // dropped and counted
  std::memcpy(rec->bytes(), p, n);
  asyncRingCommit(rec, kind);
}

bool asyncQueueEvent(int fd, uint32_t how, const char *p, size_t n) {
  // The writer process holds no descriptor of the event destination: there
  // the caller writes its events itself.
  if (g_async.mode != kAsyncThread) return false;
  if (n > kAsyncRecordMax - sizeof(AsyncEventHead) || !ready()) {
    asyncFlush();  // written by the caller, after what is queued
    return false;
  }
  uint32_t size = static_cast<uint32_t>(sizeof(AsyncEventHead) + n);
  AsyncRecord *rec = asyncRingReserve(g_async.ring, size, !g_async.drop, nullptr);
  if (!rec) return true;  // dropped and counted
  AsyncEventHead head{fd, how};
  std::memcpy(rec->bytes(), &head, sizeof head);
  std::memcpy(rec->bytes() + sizeof head, p, n);
  asyncRingCommit(rec, kAsyncEvent);
  return true;
}

}  // namespace kvx
