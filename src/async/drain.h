// The writer's side of the ring, the same in the library's writer thread
// and in the writer process: records walked in order, the standard-output
// lines of a walk joined into one write, the ring's room given back once
// they are out.
#pragma once
#include <cstdint>

#include "async/ring.h"

namespace kvx {

// Where the records go: bytes written, or -1 (a short write is carried on).
struct AsyncOutput {
  int32_t (*out)(const void *p, uint32_t n);  // kAsyncStdout lines
  int32_t (*err)(const void *p, uint32_t n);  // kAsyncStderr lines
  // kAsyncEvent records: 0, or an errno (the event is counted lost); null
  // where events are not queued (the writer process)
  int (*event)(const AsyncEventHead &to, const char *p, uint32_t n);
};

// The lines of a walk joined for one write, in the drainer's buffer of cap
// bytes (at least kAsyncRecordMax).
struct AsyncJoin {
  const AsyncOutput *o;
  AsyncRing *ring;  // set by the drain
  char *bytes;
  uint32_t cap;
  uint32_t used;
};

// One walk: what was queued is written and its room given back; the bytes
// walked (0: nothing was ready).
uint64_t asyncDrainOnce(AsyncRing *r, AsyncJoin *j);
// The writer: drains, sleeps when the ring is empty, and returns once it
// was asked to stop and the ring is empty. producersGone (may be null) tells
// that the producers' process has ended: the writer then writes what they
// queued, passes over a record one of them never finished, and ends.
void asyncWriterLoop(AsyncRing *r, AsyncJoin *j, bool (*producersGone)());

}  // namespace kvx
