// The asynchronous writer's queue: one bounded ring of bytes that many
// threads append records to without a lock and one consumer (the writer)
// takes them from, in the order their room was reserved. Its words and its
// bytes live in one block of memory that holds no pointer, so the same ring
// works in this process's memory or in memory shared with a writer process.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kvx {

// What a record holds; 0 is a record whose bytes are not written yet.
enum AsyncRecordKind : uint32_t {
  kAsyncStdout = 1,  // a console line for the stream in place of standard output
  kAsyncStderr = 2,  // a console line for standard error
  kAsyncPad = 3,     // the end of the ring left unused: the next record is at its start
  kAsyncEvent = 4,   // an encoded event for a descriptor of the event destination (AsyncEventHead first)
};

// What an event record's bytes start with: where they go and how.
struct AsyncEventHead {
  int32_t fd;
  uint32_t how;  // kAsyncEvent*
};
enum : uint32_t { kAsyncEventSocket = 0, kAsyncEventFile = 1, kAsyncEventFifo = 2 };

// A record: its kind (stored last, with release), its length, its bytes;
// records start on 8 bytes.
struct AsyncRecord {
  std::atomic<uint32_t> kind;
  uint32_t length;
  char *bytes() { return reinterpret_cast<char *>(this + 1); }
};

// The ring's words, at the start of its block; the bytes follow.
struct AsyncRing {
  // Bytes reserved, counted from the start; the top bit is set while the
  // writer sleeps, so the producer that clears it knows to ring the bell.
  // Each side's words on a cache line of their own: producers write head,
  // the writer tail, and neither line moves for the other's writes.
  alignas(64) std::atomic<uint64_t> head;
  alignas(64) std::atomic<uint64_t> tail;  // bytes the writer is done with (written, or failed)
  std::atomic<uint32_t> bell;              // the writer sleeps on it
  std::atomic<uint32_t> freed;             // rounds of the writer: what producers and flushes wait on
  std::atomic<uint32_t> waiters;           // producers and flushes asleep on freed
  std::atomic<uint32_t> stop;              // the writer is to finish what is queued and end
  std::atomic<uint64_t> dropped;           // records refused on a full ring (the drop setting)
  std::atomic<uint64_t> eventsLost;        // events the writer's destination refused
  uint64_t size;                           // bytes of the ring, a power of two
  uint32_t shared;                         // in memory shared with a writer process: its sleeps are the shared kind
};

constexpr uint64_t kAsyncSleeping = uint64_t{1} << 63;
constexpr uint32_t kAsyncRecordMax = 16384;  // the longest record's bytes

// The block for a ring of `size` bytes (a power of two, at least 64 KiB).
size_t asyncRingBlockSize(uint64_t size);
// A ring laid out in a zeroed block (shared: with another process).
AsyncRing *asyncRingInit(void *block, uint64_t size, bool shared);
inline char *asyncRingBytes(AsyncRing *r) { return reinterpret_cast<char *>(r + 1); }

// Producers. Reserves room for a record of n bytes: its bytes to fill, or
// null when the ring is full (wait: sleep until the writer frees room;
// otherwise the record is counted in dropped). asyncRingCommit publishes it.
// writerGone (may be null) is asked while waiting in shared memory: when it
// answers true the wait ends (reserve then answers null without a drop).
AsyncRecord *asyncRingReserve(AsyncRing *r, uint32_t n, bool wait, bool (*writerGone)());
void asyncRingCommit(AsyncRecord *rec, uint32_t kind);
// Every record reserved before the call is written when it returns (or
// writerGone answered true: false then).
bool asyncRingWaitDone(AsyncRing *r, bool (*writerGone)());

// The consumer. Hands each record from tail on to take (a pad never) and
// returns the bytes it went through, without moving tail: a record not yet
// committed ends the walk (after `patience` yields it is waited no longer).
// At most `budget` bytes of records.
using AsyncTake = void (*)(void *ctx, uint32_t kind, const char *p, uint32_t n);
uint64_t asyncRingWalk(AsyncRing *r, uint64_t budget, AsyncTake take, void *ctx);
// Zeroes the bytes walked and moves tail past them; wakes who waits for room.
void asyncRingRelease(AsyncRing *r, uint64_t bytes);
// The consumer with nothing to do: sleeps until a record is reserved or stop
// (or, in shared memory, a few milliseconds have passed).
void asyncRingSleep(AsyncRing *r);
// The consumer, once the producers' process is gone: a record reserved and
// never committed is passed over, up to the next committed one. False when
// there is nothing to pass.
bool asyncRingSkipUnfinished(AsyncRing *r);
// Asks the writer to end once the ring is empty, and wakes it.
void asyncRingStop(AsyncRing *r);
// The writer says it has ended; the wait for that (which needs no join, so
// it is safe where the thread's end could not be waited for: a DLL's unload).
void asyncRingEnded(AsyncRing *r);
void asyncRingWaitEnded(AsyncRing *r);

}  // namespace kvx
