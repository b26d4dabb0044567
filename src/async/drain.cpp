// The writer's loop. Lines are joined in a buffer of the writer's own and
// written with one call per walk; a line for standard error first writes
// what is joined, so the order of the two streams is the order of the queue.
// An idle writer yields a while before it sleeps: a producer that finds it
// asleep pays a wake-up.
#include "async/drain.h"

#include <cstring>
#include <thread>

namespace kvx {
namespace {

constexpr uint64_t kWalkBudget = 256 * 1024;  // bytes of records per walk: room comes back in steps
constexpr int kIdleRounds = 2000;             // empty walks before the writer sleeps
constexpr int kGoneEvery = 256;               // empty walks between two looks at the producers

void writeAll(int32_t (*write)(const void *, uint32_t), const char *p, uint32_t n) {
  while (n > 0) {
    int32_t w = write(p, n);
    if (w <= 0) return;  // the stream refuses it: nothing more to try
    p += w;
    n -= static_cast<uint32_t>(w);
  }
}

void flushJoined(AsyncJoin *j) {
  writeAll(j->o->out, j->bytes, j->used);
  j->used = 0;
}

void take(void *ctx, uint32_t kind, const char *p, uint32_t n) {
  auto *j = static_cast<AsyncJoin *>(ctx);
  if (kind == kAsyncStderr) {
    flushJoined(j);
    writeAll(j->o->err, p, n);
    return;
  }
  if (kind == kAsyncEvent) {  // after the lines before it, as the caller wrote them
    flushJoined(j);
    AsyncEventHead to;
    std::memcpy(&to, p, sizeof to);
    if (!j->o->event || j->o->event(to, p + sizeof to, n - sizeof to) != 0) j->ring->eventsLost.fetch_add(1);
    return;
  }
  if (j->cap - j->used < n) flushJoined(j);
  std::memcpy(j->bytes + j->used, p, n);  // a record is shorter than the buffer
  j->used += n;
}

}  // namespace

uint64_t asyncDrainOnce(AsyncRing *r, AsyncJoin *j) {
  j->used = 0;
  j->ring = r;
  uint64_t walked = asyncRingWalk(r, kWalkBudget, take, j);
  flushJoined(j);
  asyncRingRelease(r, walked);
  return walked;
}

void asyncWriterLoop(AsyncRing *r, AsyncJoin *j, bool (*producersGone)()) {
  int idle = 0;
  bool gone = false;
  for (;;) {
    if (asyncDrainOnce(r, j) > 0) {
      idle = 0;
      continue;
    }
    bool empty = (r->head.load() & ~kAsyncSleeping) == r->tail.load();
    // A record left unfinished (walked, nothing ready) is looked at each time,
    // an empty ring now and then.
    bool look = !empty || idle % kGoneEvery == 0;
    if (producersGone && !gone && look && producersGone()) {
      gone = true;  // nothing more comes: what is queued is written, then the writer ends
      r->stop.store(1);
    }
    if (gone && !empty && asyncRingSkipUnfinished(r)) continue;
    if (r->stop.load() && empty) return asyncRingEnded(r);
    if (!empty || ++idle < kIdleRounds) {
      std::this_thread::yield();
      continue;
    }
    asyncRingSleep(r);
    idle = 0;
  }
}

}  // namespace kvx
