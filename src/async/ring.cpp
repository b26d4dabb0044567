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

constexpr int kPatience = 2000;     // yields a record still being filled is waited for
constexpr uint32_t kStopped = 2;    // stop: the writer has ended
constexpr int kSharedSleepMs = 20;  // a sleep on shared memory looks again this often

// Sleeps and wake-ups on the ring's words, within this process or across two.
void sleepOn(AsyncRing *r, const std::atomic<uint32_t> *word, uint32_t seen) {
  if (r->shared) osSleepWhileSharedWord(word, seen, kSharedSleepMs);
  else osSleepWhileWord(word, seen);
}
void wake(AsyncRing *r, const std::atomic<uint32_t> *word) {
  if (r->shared) osWakeSharedWord(word);
  else osWakeWord(word);
}

uint64_t spanOf(uint32_t n) { return sizeof(AsyncRecord) + ((uint64_t{n} + 7) & ~uint64_t{7}); }

AsyncRecord *at(AsyncRing *r, uint64_t pos) {
  return reinterpret_cast<AsyncRecord *>(asyncRingBytes(r) + (pos & (r->size - 1)));
}

// Sleeps until the writer finishes a round, unless done() already holds;
// false when writerGone ended the wait first.
template <typename Done>
bool waitForWriter(AsyncRing *r, Done done, bool (*writerGone)() = nullptr) {
  while (!done()) {
    if (writerGone && writerGone()) return false;
    r->waiters.fetch_add(1);
    uint32_t seen = r->freed.load();
    if (!done()) sleepOn(r, &r->freed, seen);
    r->waiters.fetch_sub(1);
  }
  return true;
}

// A record the walk may read: a known kind, and bytes that end within the
// ring (the memory may be shared with a process that died in mid-write).
bool sound(AsyncRing *r, uint64_t pos, uint32_t kind, uint32_t n) {
  uint64_t room = r->size - (pos & (r->size - 1));
  if (kind == kAsyncPad) return spanOf(n) == room;
  bool known = kind == kAsyncStdout || kind == kAsyncStderr || (kind == kAsyncEvent && n >= sizeof(AsyncEventHead));
  return known && n <= kAsyncRecordMax && spanOf(n) <= room;
}

}  // namespace

size_t asyncRingBlockSize(uint64_t size) { return sizeof(AsyncRing) + static_cast<size_t>(size); }

AsyncRing *asyncRingInit(void *block, uint64_t size, bool shared) {
  auto *r = new (block) AsyncRing{};
  r->size = size;
  r->shared = shared;
  return r;
}

AsyncRecord *asyncRingReserve(AsyncRing *r, uint32_t n, bool wait, bool (*writerGone)()) {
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
      if (!waitForWriter(
              r, [&] { return end - r->tail.load() <= r->size; }, writerGone))
        return nullptr;
      continue;
    }
    if (!r->head.compare_exchange_weak(h, end, std::memory_order_acq_rel, std::memory_order_relaxed)) continue;
    if (h & kAsyncSleeping) {
      r->bell.fetch_add(1);
      wake(r, &r->bell);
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

bool asyncRingWaitDone(AsyncRing *r, bool (*writerGone)()) {
  uint64_t target = r->head.load() & ~kAsyncSleeping;
  return waitForWriter(
      r, [&] { return r->tail.load() >= target; }, writerGone);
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
    if (!sound(r, t + done, kind, n)) break;  // left for asyncRingSkipUnfinished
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
  if (r->waiters.load() > 0) wake(r, &r->freed);
}

void asyncRingSleep(AsyncRing *r) {
  uint32_t seen = r->bell.load();
  uint64_t h = r->tail.load();
  if (r->stop.load() || !r->head.compare_exchange_strong(h, h | kAsyncSleeping)) return;
  if (!r->stop.load()) sleepOn(r, &r->bell, seen);  // once: a spurious end costs a look
  h = r->head.load();
  while ((h & kAsyncSleeping) && !r->head.compare_exchange_weak(h, h & ~kAsyncSleeping)) {}
}

void asyncRingStop(AsyncRing *r) {
  r->stop.store(1);
  r->bell.fetch_add(1);
  wake(r, &r->bell);
}

void asyncRingEnded(AsyncRing *r) {
  r->stop.store(kStopped);
  r->freed.fetch_add(1);
  wake(r, &r->freed);
}

void asyncRingWaitEnded(AsyncRing *r) {
  waitForWriter(r, [&] { return r->stop.load() == kStopped; });
}

// A producer killed between its reservation and its commit left a record
// whose kind stays 0; the bytes up to the next record that has a kind are
// given back unwritten (the records start on 8 bytes, the rest is zeroes).
bool asyncRingSkipUnfinished(AsyncRing *r) {
  uint64_t t = r->tail.load(std::memory_order_relaxed);
  uint64_t h = r->head.load() & ~kAsyncSleeping;
  uint64_t skip = 0;
  while (t + skip < h) {
    AsyncRecord *rec = at(r, t + skip);
    uint32_t kind = rec->kind.load(std::memory_order_acquire);
    if (kind != 0 && sound(r, t + skip, kind, rec->length)) break;
    skip += 8;
  }
  asyncRingRelease(r, skip);
  return skip > 0;
}

}  // namespace kvx
