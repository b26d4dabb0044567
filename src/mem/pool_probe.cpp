// Read-only views of pool internals for the tests, and a walk that checks the
// invariants: blocks form an unbroken run from the gap to the segment end, no
// two free blocks touch, none borders the gap, every list is where it belongs.
#include "mem/pool_probe.h"

#include "mem/pool_layout.h"

namespace kvx {

// Copies pool internals into plain views and counts for tests, and verifies a pool's structure
// without changing it. The block views start from a caller's pointer and step back to the header,
// and from there by its offset to the segment. The counters walk the lists themselves and ignore
// the masks. poolProbeCheck goes through segments and their blocks first, then the masks, then the
// free lists, and compares the totals at the end.
PoolBlockView poolProbeBlock(void *p) {
  PoolBlockHeader *h = poolHeaderOf(p);
  return {h->offset, h->prevSize, h->size, (h->flags & kBlockFree) != 0, *poolTagOf(h)};
}

// The third value is the number of bytes that pieces have taken from the bottom of the data area.
static PoolSegmentView viewOf(PoolSegment *seg) {
  return {seg->free, seg->capacity, static_cast<uint32_t>(seg->gapStart - poolDataStart(seg)), seg->cls};
}

// p must be a block carved from a segment: a large block has offset 0, which leads back to its own
// header.
PoolSegmentView poolProbeSegmentOfBlock(void *p) { return viewOf(poolSegmentOf(poolHeaderOf(p))); }

// With no current segment, *out is left untouched.
bool poolProbeCurrent(const Pool *pool, PoolSegmentView *out) {
  if (!pool->current) return false;
  *out = viewOf(pool->current);
  return true;
}

int poolProbeSegments(const Pool *pool) {
  int n = 0;
  for (PoolSegment *head : pool->segments)
    for (PoolSegment *s = head; s; s = s->next) ++n;
  return n;
}

int poolProbeFreeBlocks(const Pool *pool) {
  int n = 0;
  for (PoolFreeLink *head : pool->freeBlocks)
    for (PoolFreeLink *l = head; l; l = l->next) ++n;
  return n;
}

int poolProbeLargeBlocks() {
  int n = 0;
  for (PoolLargeLinks *l = g_poolState.largeBlocks; l; l = l->older) ++n;
  return n;
}

int poolProbeLargePieces() {
  int n = 0;
  for (PoolLargePiece *l = g_poolState.largePieces; l; l = l->next) ++n;
  return n;
}

bool poolProbeReportSwitch() { return g_poolState.reportExhaustion; }
uint32_t poolProbeMinBlock() { return kMinBlock; }
uint32_t poolProbeSegmentHeader() { return kSegHeader; }
uint32_t poolProbeDefaultCapacity() { return kSegDefaultCapacity; }

// Returns null for a sound pool, else a text naming the first broken rule. The global pool's large
// lists are not covered.
const char *poolProbeCheck(const Pool *pool) {
  int freeInSegments = 0;
  bool currentSeen = pool->current == nullptr;
  for (int c = 0; c < 10; ++c) {
    PoolSegment *prev = nullptr;
    for (PoolSegment *seg = pool->segments[c]; seg; prev = seg, seg = seg->next) {
      if (seg == pool->current) currentSeen = true;
      if (seg->cls != c || seg->prev != prev || seg->owner != pool) return "segment list links or class";
      // List 1 accepts any gap under 32, because carve files even a gap of 8 there, while
      // poolSegmentSearch puts such a gap on list 0. Higher lists must match the class exactly.
      if (c == 0 ? seg->free >= 16 : (c == 1 ? seg->free >= 32 : poolSizeClass(seg->free) != c))
        return "segment on the wrong list for its gap";
      if (seg->gapStart < poolDataStart(seg) || seg->gapStart + seg->free > poolDataEnd(seg)) return "gap outside the data area";
      // The lowest block borders the gap, so its recorded previous size must be 0.
      uint32_t prevSize = 0;
      bool prevFree = false;
      for (char *at = seg->gapStart + seg->free; at != poolDataEnd(seg);) {
        if (at > poolDataEnd(seg)) return "block run overruns the segment";
        auto *h = reinterpret_cast<PoolBlockHeader *>(at);
        // Tested before the size is used: a zero would keep the walk on one spot for ever, and a
        // wrong size would misplace the tag.
        if (h->size < kMinBlock || h->size % 8) return "block size";
        if (h->offset != static_cast<uint32_t>(at - reinterpret_cast<char *>(seg))) return "block offset";
        if (h->prevSize != prevSize) return "previous size";
        bool isFree = (h->flags & kBlockFree) != 0;
        // poolFreeBlock returns such a block to the gap instead of listing it.
        if (isFree && prevSize == 0) return "free block borders the gap";
        if (isFree && prevFree) return "two free blocks touch";
        if (*poolTagOf(h) != (isFree ? kTagFree : kTagUsed)) return "tag byte";
        if (isFree) ++freeInSegments;
        prevSize = h->size;
        prevFree = isFree;
        at += h->size;
      }
    }
  }
  if (!currentSeen) return "current segment is on no list";
  // The searches pick a list by its mask bit alone and then read its head, so a stray bit would
  // have them follow null.
  for (int c = 0; c < 10; ++c) {
    if (((pool->segmentMask >> c) & 1) != (pool->segments[c] != nullptr)) return "segment mask";
    if (((pool->freeMask >> c) & 1) != (pool->freeBlocks[c] != nullptr)) return "free mask";
  }
  int listed = 0;
  for (int c = 0; c < 10; ++c) {
    PoolFreeLink *prev = nullptr;
    for (PoolFreeLink *l = pool->freeBlocks[c]; l; prev = l, l = l->next) {
      auto *h = reinterpret_cast<PoolBlockHeader *>(l) - 1;
      if (l->prev != prev || !(h->flags & kBlockFree) || poolSizeClass(h->size) != c) return "free list";
      ++listed;
    }
  }
  // A free block in a segment but on no list makes listed the smaller count; an entry from outside
  // these segments makes it the larger. Both give this text.
  return listed == freeInSegments ? nullptr : "free blocks missing from the lists";
}

}  // namespace kvx
