// The ring's producers reserve room with one compare-and-swap on head and
// publish a record by storing its kind last; the one consumer walks records
// from tail, writes them out, zeroes what it walked and only then moves tail,
// so a reserved record always starts on zeroes and tail never passes a
// record that is not out yet (a flush waits for tail).
#include "async/ring.h"

#include <cstring>
#include <new>
#include <thread>

#include "os/os.h"

namespace kvx {
namespace {

constexpr int kPatience = 2000;  // yields a record still being filled is waited for

uint64_t spanOf(uint32_t n) { return sizeof(AsyncRecord) + ((uint64_t{n} + 7) & ~uint64_t{7}); }

AsyncRecord *at(AsyncRing *r, uint64_t pos) {
  return reinterpret_cast<AsyncRecord *>(asyncRingBytes(r) + (pos & (r->size - 1)));
}

// Sleeps until the writer finishes a round, unless done() already holds.
template <typename Done>
void waitForWriter(AsyncRing *r, Done done) {
  while (!done()) {
    r->waiters.fetch_add(1);
    uint32_t seen = r->freed.load();
    if (!done()) osSleepWhileWord(&r->freed, seen);
    r->waiters.fetch_sub(1);
  }
}

}  // namespace

size_t asyncRingBlockSize(uint64_t size) { return sizeof(AsyncRing) + static_cast<size_t>(size); }

AsyncRing *asyncRingInit(void *block, uint64_t size) {
  auto *r = new (block) AsyncRing{};
  r->size = size;
  return r;
}

AsyncRecord *asyncRingReserve(AsyncRing *r, uint32_t n, bool wait) {
  uint64_t need = spanOf(n);
  for (;;) {
    uint64_t h = r->head.load(std::memory_order_relaxed);
    uint64_t pos = h & ~kAsyncSleeping;
    uint64_t off = pos & (r->size - 1);
    uint64_t pad = off + need > r->size ? r->size - off : 0;  // a record never wraps
    uint64_t end = pos + pad + need;
    if (end - r->tail.load(std::memory_order_acquire) > r->size) {
      if (!wait) {
        r->dropped.fetch_add(1);
        return nullptr;
      }
      waitForWriter(r, [&] { return end - r->tail.load() <= r->size; });
      continue;
    }
    if (!r->head.compare_exchange_weak(h, end, std::memory_order_acq_rel, std::memory_order_relaxed)) continue;
    if (h & kAsyncSleeping) {
      r->bell.fetch_add(1);
      osWakeWord(&r->bell);
    }
    if (pad) {
      AsyncRecord *p = at(r, pos);
      p->length = static_cast<uint32_t>(pad - sizeof(AsyncRecord));
      p->kind.store(kAsyncPad, std::memory_order_release);
    }
    AsyncRecord *rec = at(r, pos + pad);
    rec->length = n;
    return rec;
  }
}

void asyncRingCommit(AsyncRecord *rec, uint32_t kind) { rec->kind.store(kind, std::memory_order_release); }

void asyncRingWaitDone(AsyncRing *r) {
  uint64_t target = r->head.load() & ~kAsyncSleeping;
  waitForWriter(r, [&] { return r->tail.load() >= target; });
}

uint64_t asyncRingWalk(AsyncRing *r, uint64_t budget, AsyncTake take, void *ctx) {
  uint64_t t = r->tail.load(std::memory_order_relaxed);
  uint64_t h = r->head.load(std::memory_order_acquire) & ~kAsyncSleeping;
  uint64_t done = 0;
  while (t + done < h && done < budget) {
    AsyncRecord *rec = at(r, t + done);
    uint32_t kind = rec->kind.load(std::memory_order_acquire);
    for (int i = 0; kind == 0 && i < kPatience; ++i) {
      std::this_thread::yield();
      kind = rec->kind.load(std::memory_order_acquire);
    }
    if (kind == 0) break;  // its producer is slow: the next walk starts here
    uint32_t n = rec->length;
    if (kind != kAsyncPad) take(ctx, kind, rec->bytes(), n);
    done += spanOf(n);
  }
  return done;
}

void asyncRingRelease(AsyncRing *r, uint64_t bytes) {
  if (bytes == 0) return;
  uint64_t t = r->tail.load(std::memory_order_relaxed);
  uint64_t off = t & (r->size - 1);
  uint64_t first = bytes < r->size - off ? bytes : r->size - off;
  std::memset(asyncRingBytes(r) + off, 0, first);
  std::memset(asyncRingBytes(r), 0, bytes - first);
  r->tail.store(t + bytes);
  r->freed.fetch_add(1);
  if (r->waiters.load() > 0) osWakeWord(&r->freed);
}

void asyncRingSleep(AsyncRing *r) {
  uint32_t seen = r->bell.load();
  uint64_t h = r->tail.load();
  if (r->stop.load() || !r->head.compare_exchange_strong(h, h | kAsyncSleeping)) return;
  while ((r->head.load() & kAsyncSleeping) && !r->stop.load()) {
    osSleepWhileWord(&r->bell, seen);
    seen = r->bell.load();
  }
  h = r->head.load();
  while ((h & kAsyncSleeping) && !r->head.compare_exchange_weak(h, h & ~kAsyncSleeping)) {}
}

void asyncRingStop(AsyncRing *r) {
  r->stop.store(1);
  r->bell.fetch_add(1);
  osWakeWord(&r->bell);
}

}  // namespace kvx
