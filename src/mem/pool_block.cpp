// Pool blocks: carving from a segment's gap, reuse through the size-class free
// lists with splitting, and freeing with merging and return to the gap. Blocks
// are trusted to come from the pool they are freed to; never freed twice.
#include <cstring>

#include "diag/diag.h"
#include "mem/pool.h"
#include "mem/pool_layout.h"
#include "diag/msgids.h"

namespace kvx {

namespace {

PoolFreeLink *linkOf(PoolBlockHeader *h) { return reinterpret_cast<PoolFreeLink *>(h + 1); }
PoolBlockHeader *headerOfLink(PoolFreeLink *l) { return reinterpret_cast<PoolBlockHeader *>(l) - 1; }

void freePush(Pool *pool, PoolBlockHeader *h) {
  h->flags = kBlockFree;
  *poolTagOf(h) = kTagFree;
  PoolFreeLink *l = linkOf(h);
  uint8_t c = poolSizeClass(h->size);
  PoolFreeLink *&head = pool->freeBlocks[c];
  l->prev = nullptr;
  l->next = head;
  if (head) head->prev = l;
  head = l;
  pool->freeMask = static_cast<uint16_t>(pool->freeMask | (1u << c));
}

void freeUnlink(Pool *pool, PoolBlockHeader *h) {
  PoolFreeLink *l = linkOf(h);
  if (l->prev) {
    l->prev->next = l->next;
  } else {
    uint8_t c = poolSizeClass(h->size);
    pool->freeBlocks[c] = l->next;
    if (!l->next) pool->freeMask = static_cast<uint16_t>(pool->freeMask & ~(1u << c));
  }
  if (l->next) l->next->prev = l->prev;
  h->flags = 0;
}

// The block directly above h, or null when h ends its segment.
PoolBlockHeader *above(PoolBlockHeader *h, char *dataEnd) {
  char *next = reinterpret_cast<char *>(h) + h->size;
  return next == dataEnd ? nullptr : reinterpret_cast<PoolBlockHeader *>(next);
}

void makeHeader(PoolBlockHeader *h, uint32_t offset, uint32_t prevSize, uint32_t size) {
  h->offset = offset;
  h->prevSize = prevSize;
  h->size = size;
  h->zero = 0;
  h->flags = 0;
  h->marker = kTagUsed;
}

void *largeBlock(uint32_t s, const char *file, int line) {
  auto *lb = static_cast<PoolLargeLinks *>(poolSysAllocChecked(uint64_t{kLargeBlockLinks} + s, file, line));
  if (!lb) return poolExhausted();
  lb->newer = nullptr;
  lb->older = g_poolState.largeBlocks;
  if (lb->older) lb->older->newer = lb;
  g_poolState.largeBlocks = lb;
  auto *h = reinterpret_cast<PoolBlockHeader *>(lb + 1);
  makeHeader(h, 0, 0, s);
  *poolTagOf(h) = kTagLarge;
  return h + 1;
}

// The first block of at least s among the first 10 of its class, else the
// first block of a larger class (all of which are big enough).
PoolBlockHeader *takeFree(Pool *pool, uint32_t s) {
  uint8_t c = poolSizeClass(s);
  PoolFreeLink *l = pool->freeBlocks[c];
  for (int probes = 0; l; l = l->next) {
    if (headerOfLink(l)->size >= s) break;
    if (++probes == 10) { l = nullptr; break; }
  }
  if (!l) {
    int k = poolFirstAbove(pool->freeMask, c);
    if (k > 9) return nullptr;
    l = pool->freeBlocks[k];
  }
  PoolBlockHeader *b = headerOfLink(l);
  freeUnlink(pool, b);
  if (b->size - s < kMinBlock) return b;  // used whole
  // Split: b keeps its lower part on a free list, the caller gets the top s bytes.
  b->size -= s;
  freePush(pool, b);
  auto *nb = reinterpret_cast<PoolBlockHeader *>(reinterpret_cast<char *>(b) + b->size);
  makeHeader(nb, b->offset + b->size, b->size, s);
  if (PoolBlockHeader *up = above(nb, poolDataEnd(poolSegmentOf(nb)))) up->prevSize = s;
  return nb;
}

PoolBlockHeader *carve(Pool *pool, uint32_t s) {
  PoolSegment *seg = poolSegmentSearch(pool, s);
  if (!seg) return nullptr;
  seg->free -= s;
  uint8_t c = seg->free < 32 ? 1 : poolSizeClass(seg->free);
  if (c != seg->cls) poolSegmentMove(pool, seg, c);
  char *at = seg->gapStart + seg->free;
  auto *h = reinterpret_cast<PoolBlockHeader *>(at);
  makeHeader(h, static_cast<uint32_t>(at - reinterpret_cast<char *>(seg)), 0, s);
  if (PoolBlockHeader *up = above(h, poolDataEnd(seg))) up->prevSize = s;
  return h;
}

}  // namespace

void *poolGetBlock(Pool *pool, uint32_t size, const char *file, int line) {
  if (size > kPoolMaxRequest) {
    diagNumber(kMsgPoolOversize);
    return nullptr;  // the block size would wrap
  }
  uint32_t s = blockSizeFor(size < kMinCaller ? kMinCaller : size);
  if (pool == kGlobalPool && s > kLargeLimit) return largeBlock(s, file, line);
  PoolBlockHeader *h = takeFree(pool, s);
  if (!h) h = carve(pool, s);
  if (!h) return poolExhausted();
  h->marker = kTagUsed;
  *poolTagOf(h) = kTagUsed;
  return h + 1;
}

void *poolGetBlockQuiet(Pool *pool, uint32_t size, const char *file, int line) {
  g_poolState.reportExhaustion = false;
  void *p = poolGetBlock(pool, size, file, line);
  g_poolState.reportExhaustion = true;  // left on, not restored
  return p;
}

void *poolGetBlockZero(Pool *pool, uint32_t size, const char *file, int line) {
  void *p = poolGetBlock(pool, size, file, line);
  if (p) std::memset(p, 0, size);
  return p;
}

void poolFreeBlock(Pool *pool, void *p, const char *file, int line) {
  PoolBlockHeader *h = poolHeaderOf(p);
  if (pool == kGlobalPool && *poolTagOf(h) == kTagLarge) {
    auto *lb = reinterpret_cast<PoolLargeLinks *>(h) - 1;
    if (lb->newer) lb->newer->older = lb->older;
    else g_poolState.largeBlocks = lb->older;
    if (lb->older) lb->older->newer = lb->newer;
    sysFree(lb, file, line);
    return;
  }
  PoolSegment *seg = poolSegmentOf(h);
  char *end = poolDataEnd(seg);

  PoolBlockHeader *up = above(h, end);
  if (up && (up->flags & kBlockFree)) {
    freeUnlink(pool, up);
    h->size += up->size;
    up = above(h, end);
    if (up) up->prevSize = h->size;
  }

  if (h->prevSize != 0) {
    auto *low = reinterpret_cast<PoolBlockHeader *>(reinterpret_cast<char *>(h) - h->prevSize);
    if (low->flags & kBlockFree) {
      freeUnlink(pool, low);
      low->size += h->size;
      if (up) up->prevSize = low->size;
      h = low;
    }
    freePush(pool, h);
    return;
  }

  // The block borders the gap: give it back to the gap.
  if (up) up->prevSize = 0;
  uint32_t newFree = seg->free + h->size;
  Pool *owner = seg->owner;
  if (newFree == seg->capacity) {
    poolSegmentUnlink(owner, seg);
    if (owner->current == seg) owner->current = nullptr;
    sysFree(seg, file, line);
    return;
  }
  seg->free = newFree;
  uint8_t c = poolSizeClass(newFree);
  if (c != seg->cls) poolSegmentMove(owner, seg, c);
}

}  // namespace kvx
