// Storage pools: the pool record, the segment lists and their search, pieces,
// release, and the report on exhaustion. Pieces are never freed one by one;
// nothing here may link a segment before the system has handed it over.
#include "mem/pool.h"

#include <cstring>

#include "core/context.h"
#include "kvxlog.h"
#include "mem/pool_layout.h"
#include "msg/msgids.h"

namespace kvx {

Pool g_globalPool;
PoolLargePiece *g_poolLargePieces = nullptr;
PoolLargeLinks *g_poolLargeBlocks = nullptr;
bool g_poolReportExhaustion = true;

void poolInit(Pool *pool) { std::memset(pool, 0, sizeof *pool); }

void poolSegmentUnlink(Pool *pool, PoolSegment *seg) {
  if (seg->prev) seg->prev->next = seg->next;
  else pool->segments[seg->cls] = seg->next;
  if (seg->next) seg->next->prev = seg->prev;
}

void poolSegmentPush(Pool *pool, PoolSegment *seg, uint8_t cls) {
  seg->cls = cls;
  seg->prev = nullptr;
  seg->next = pool->segments[cls];
  if (seg->next) seg->next->prev = seg;
  pool->segments[cls] = seg;
}

static void segmentMove(Pool *pool, PoolSegment *seg, uint8_t cls) {
  poolSegmentUnlink(pool, seg);
  poolSegmentPush(pool, seg, cls);
}

void *poolSysAllocChecked(uint64_t n, const char *file, int line) {
  if (n > SIZE_MAX) return nullptr;  // a 32-bit target cannot even ask for it
  return sysAlloc(static_cast<size_t>(n), file, line);
}

// Finds (or makes) a segment whose gap holds s bytes and files it by the gap
// it will have once the caller has taken s. The caller subtracts s.
PoolSegment *poolSegmentSearch(Pool *pool, uint32_t s) {
  PoolSegment *seg = pool->current;
  if (!seg || seg->free < s) {
    uint8_t c = poolSizeClass(s);
    for (seg = pool->segments[c]; seg && seg->free < s; seg = seg->next) {}
    // Every segment on a higher list has a gap of at least 2^(c+4) > s.
    for (uint8_t k = static_cast<uint8_t>(c + 1); !seg && k <= 9; ++k) seg = pool->segments[k];
    if (!seg) {
      uint32_t capacity = s > kSegDefaultCapacity ? s : kSegDefaultCapacity;
      seg = static_cast<PoolSegment *>(poolSysAllocChecked(poolSegmentBytes(capacity), kSrcSt, __LINE__));
      if (!seg) return nullptr;
      seg->free = capacity;
      seg->capacity = capacity;
      seg->gapStart = poolDataStart(seg);
      seg->owner = pool;
      uint32_t rest = capacity - s;
      poolSegmentPush(pool, seg, rest >= 16 ? poolSizeClass(rest) : 0);
      pool->current = seg;
      return seg;
    }
  }
  uint32_t r = seg->free - s;
  if (r >= 16) {
    uint8_t c = poolSizeClass(r);
    if (c != seg->cls) segmentMove(pool, seg, c);
  } else if (seg->cls != 0 || seg->prev) {
    segmentMove(pool, seg, 0);
  }
  pool->current = seg;
  return seg;
}

void *poolExhausted() {
  if (g_poolReportExhaustion) {
    msgn(kMsgPoolExhausted);
    stubStop(0, 2);
  }
  return nullptr;
}

void *poolAlloc(Pool *pool, uint32_t size, const char *file, int line) {
  if (size > kPoolMaxRequest) {
    msgn(kMsgPoolOversize);
    return nullptr;  // rounding it would wrap
  }
  uint32_t s = (size + 7u) & ~7u;
  if (pool == &g_globalPool && s > kLargeLimit) {
    auto *lp = static_cast<PoolLargePiece *>(poolSysAllocChecked(uint64_t{kLargePieceLink} + s, file, line));
    if (!lp) return poolExhausted();
    lp->next = g_poolLargePieces;
    g_poolLargePieces = lp;
    return reinterpret_cast<char *>(lp) + kLargePieceLink;
  }
  PoolSegment *seg = poolSegmentSearch(pool, s);
  if (!seg) return poolExhausted();
  seg->free -= s;
  char *piece = seg->gapStart;
  seg->gapStart += s;
  return piece;
}

void *poolAllocQuiet(Pool *pool, uint32_t size, const char *file, int line) {
  g_poolReportExhaustion = false;
  void *p = poolAlloc(pool, size, file, line);
  g_poolReportExhaustion = true;  // left on, not restored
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
  if (pool == &g_globalPool) {
    for (PoolLargePiece *lp = g_poolLargePieces; lp;) {
      PoolLargePiece *next = lp->next;
      sysFree(lp, file, line);
      lp = next;
    }
    g_poolLargePieces = nullptr;
    for (PoolLargeLinks *lb = g_poolLargeBlocks; lb;) {
      PoolLargeLinks *older = lb->older;
      sysFree(lb, file, line);
      lb = older;
    }
    g_poolLargeBlocks = nullptr;
  }
  for (PoolFreeLink *&head : pool->freeBlocks) head = nullptr;
}

void poolResetForTests() {
  poolRelease(&g_globalPool, kSrcSt, __LINE__);
  g_poolReportExhaustion = true;
}

}  // namespace kvx
