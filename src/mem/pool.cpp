// Storage pools: the pool record, the segment lists and their search, pieces,
// release, and the report on exhaustion. Pieces are never freed one by one;
// nothing here may link a segment before the system has handed it over.
#include "mem/pool.h"

#include <cstring>

#include "diag/diag.h"
#include "diag/diag.h"
#include "mem/pool_layout.h"
#include "diag/msgids.h"

namespace kvx {

// Serves pieces by moving a segment's gapStart upward, and gives a pool's memory back in one
// sweep. poolAlloc rounds the size, sends large requests on the global pool to their own system
// allocation, and takes the rest from the segment that poolSegmentSearch picks. The large lists
// and the report switch live in this record, beside the global pool. Its constant initialisation
// makes it ready before constructors of other globals run.
constinit PoolState g_poolState = kPoolStateAtLoad;

// Zeroing a pool that still holds segments would lose them without freeing them.
void poolInit(Pool *pool) { std::memset(pool, 0, sizeof *pool); }

// Callers add their header in 64 bits, so the sum cannot wrap before this test sees it.
void *poolSysAllocChecked(uint64_t n, const char *file, int line) {
  if (n > SIZE_MAX) return nullptr;  // a 32-bit target cannot even ask for it
  return sysAlloc(static_cast<size_t>(n), file, line);
}

PoolSegment *poolSegmentNew(Pool *pool, uint32_t s) {
  uint32_t capacity = s > kSegDefaultCapacity ? s : kSegDefaultCapacity;
  auto *seg = static_cast<PoolSegment *>(poolSysAllocChecked(poolSegmentBytes(capacity), kSrcSt, __LINE__));
  if (!seg) return nullptr;  // nothing was linked
  seg->free = capacity;
  seg->capacity = capacity;
  seg->gapStart = poolDataStart(seg);
  seg->owner = pool;
  // The segment is filed by the gap left after s, while free still holds the full capacity for the
  // caller to reduce. With s 400 of 960, 560 remain and the class is 6; a rest under 16 goes to
  // class 0.
  uint32_t rest = capacity - s;
  poolSegmentPush(pool, seg, rest >= 16 ? poolSizeClass(rest) : 0);
  pool->current = seg;
  return seg;
}

void *poolExhausted() {
  if (g_poolState.reportExhaustion) {
    diagNumber(kMsgPoolExhausted);
    stubStop(0, 2);
  }
  return nullptr;
}

void *poolAlloc(Pool *pool, uint32_t size, const char *file, int line) {
  if (size > kPoolMaxRequest) {
    diagNumber(kMsgPoolOversize);
    return nullptr;  // rounding it would wrap
  }
  uint32_t s = (size + 7u) & ~7u;
  // The limit applies to the rounded size: 984 stays in a segment, but 985 becomes 992 and gets
  // its own allocation. Other pools get a segment of that size instead.
  if (pool == kGlobalPool && s > kLargeLimit) {
    auto *lp = static_cast<PoolLargePiece *>(poolSysAllocChecked(uint64_t{kLargePieceLink} + s, file, line));
    if (!lp) return poolExhausted();
    lp->next = g_poolState.largePieces;
    g_poolState.largePieces = lp;
    return reinterpret_cast<char *>(lp) + kLargePieceLink;
  }
  PoolSegment *seg = poolSegmentSearch(pool, s);
  if (!seg) return poolExhausted();
  // free and gapStart move by the same amount, so the gap's upper end, where blocks begin, stays
  // put.
  seg->free -= s;
  char *piece = seg->gapStart;
  seg->gapStart += s;
  return piece;
}

void *poolAllocQuiet(Pool *pool, uint32_t size, const char *file, int line) {
  g_poolState.reportExhaustion = false;
  void *p = poolAlloc(pool, size, file, line);
  g_poolState.reportExhaustion = true;  // left on, not restored
  return p;
}

void *poolAllocZeroQuiet(Pool *pool, uint32_t size, const char *file, int line) {
  void *p = poolAllocQuiet(pool, size, file, line);
  if (p) std::memset(p, 0, size);
  return p;
}

void poolRelease(Pool *pool, const char *file, int line) {
  pool->current = nullptr;
  for (PoolSegment *&head : pool->segments) {
    for (PoolSegment *seg = head; seg;) {
      PoolSegment *next = seg->next;
      sysFree(seg, file, line);
      seg = next;
    }
    head = nullptr;
  }
  pool->segmentMask = 0;
  if (pool == kGlobalPool) {
    for (PoolLargePiece *lp = g_poolState.largePieces; lp;) {
      PoolLargePiece *next = lp->next;
      sysFree(lp, file, line);
      lp = next;
    }
    g_poolState.largePieces = nullptr;
    for (PoolLargeLinks *lb = g_poolState.largeBlocks; lb;) {
      PoolLargeLinks *older = lb->older;
      sysFree(lb, file, line);
      lb = older;
    }
    g_poolState.largeBlocks = nullptr;
  }
  // Free blocks lay inside the segments just freed, so their links must not be followed; only the
  // heads are reset.
  for (PoolFreeLink *&head : pool->freeBlocks) head = nullptr;
  pool->freeMask = 0;
}

void poolResetForTests() {
  poolRelease(kGlobalPool, kSrcSt, __LINE__);
  g_poolState.reportExhaustion = true;
}

}  // namespace kvx
