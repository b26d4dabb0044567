// The asynchronous writer (KVX_ASYNC, msgAsync): a message's console lines
// (and in thread mode its encoded event) are copied into a bounded queue and
// written by a writer of their own, so the caller pays the copy and not the
// write. Off by default: then the
// console path pays one test of asyncOn() and writes as it always has.
#pragma once
#include <atomic>
#include <cstdint>

#include "async/ring.h"
#include "os/os.h"

namespace kvx {

enum AsyncMode : int { kAsyncOff = 0, kAsyncThread = 1, kAsyncProcess = 2 };

// The module's process state.
struct AsyncState {
  std::atomic<bool> on{false};  // the one word the console path tests
  int mode = kAsyncOff;
  bool drop = false;                        // a full queue drops and counts (KVX_ASYNC_FULL=drop) instead of waiting
  uint64_t queueBytes = uint64_t{4} << 20;  // KVX_ASYNC_QUEUE, in bytes
  AsyncRing *ring = nullptr;                // made at the first line, kept for the process
  std::atomic<int> writer{0};               // kWriter*: whether the writer runs in this process
  intptr_t thread = 0;  // the writer thread, 0 when none
  char *joinBytes = nullptr;  // the writer's buffer, kept for the process (a child's writer reuses it)
  int ringFd = -1;            // process mode: the ring's memory file
  int helper = -1;
  int helperWatch =
      -1;  // process mode: tells when the writer process has ended            // process mode: the writer process's id
  uint64_t toldDropped = 0;
  uint64_t toldEventsLost = 0;  // the drops already told
};
extern constinit AsyncState g_async;

inline bool asyncOn() { return g_async.on.load(std::memory_order_relaxed); }
// Lines this thread has begun with asyncLineBegin and not yet committed.
extern KVX_THREAD_WORD int t_asyncBuilding;
inline bool asyncBuilding() { return t_asyncBuilding > 0; }

// Reads KVX_ASYNC, KVX_ASYNC_FULL and KVX_ASYNC_QUEUE; at load.
void asyncStartup();
// "off", "thread" or "process" (any case): 0, or -1 for a mode that is not
// one of them or cannot run here (the mode stays). Lines queued under the
// mode left are written first.
int asyncSetMode(const char *mode);
// Every line queued so far is written when it returns; drops are told here.
void asyncFlush();
// At exit or unload: everything queued written and the writer ended.
// writerGone: the process's exit already ended the writer (Windows), so
// this thread writes what is left itself.
void asyncShutdown(bool writerGone);

// The console path's hooks: a line in two steps (the room to build it, then
// its n bytes queued for standard output), or a finished line for a stream.
char *asyncLineBegin();
void asyncLineCommit(uint32_t n);
void asyncLine(const char *p, uint32_t n, uint32_t kind);

// The event path's hook: an encoded event for the destination's descriptor
// (how: kAsyncEvent*) queued behind the lines before it. False: the caller
// writes it itself, now (the mode is off or process, or it is too long).
bool asyncQueueEvent(int fd, uint32_t how, const char *p, size_t n);
inline bool asyncEvent(int fd, uint32_t how, const char *p, size_t n) {
  return asyncOn() && asyncQueueEvent(fd, how, p, n);
}

}  // namespace kvx
