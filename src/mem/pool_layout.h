// Private layouts of the storage pools: segment header, block header, free
// links, the large lists of the global pool and the size classes. Only the
// pool's own files and its test probe include this; callers see pool.h only.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>

#include "mem/pool.h"

namespace kvx {

// One system allocation: this header, then the data area. Pieces grow upward
// from gapStart, blocks are carved downward from gapStart + free.
struct PoolSegment {
  uint32_t free;          // bytes in the gap
  uint32_t capacity;      // size of the data area
  char *gapStart;         // where the next piece goes
  PoolSegment *next;      // segment list of this segment's class
  PoolSegment *prev;
  uint8_t cls;            // the segment list the segment is on
  Pool *owner;
};

// Blocks are carved down from the end of the data area, so that end is kept
// 8-aligned: a segment is alignUp8(header + capacity) bytes and its data area
// is the top capacity bytes. The default capacity is 956 where the header is
// 28 bytes (32-bit targets); where the header is a multiple of 8 it is 960, so
// that pieces there stay aligned for pointers as well.
inline constexpr uint32_t kSegHeader = sizeof(PoolSegment);
inline constexpr uint32_t kSegDefaultCapacity = (kSegHeader + 956u) % 8 == 0 ? 956u : (956u + 7u) & ~7u;
inline constexpr uint64_t poolSegmentBytes(uint32_t capacity) { return (uint64_t{kSegHeader} + capacity + 7u) & ~uint64_t{7}; }

struct PoolBlockHeader {
  uint32_t offset;        // distance from the segment start to this header
  uint32_t prevSize;      // size of the block below; 0 when bordering the gap
  uint32_t size;          // whole block: header, caller bytes, tag, rounding
  uint16_t zero;
  uint8_t flags;          // kBlockFree while on a free list
  uint8_t marker;         // 'K'
};
static_assert(sizeof(PoolBlockHeader) == 16, "blocks carry a 16-byte header");

// A free block keeps its list links in its caller area.
struct PoolFreeLink {
  PoolFreeLink *next;
  PoolFreeLink *prev;     // null at the list head
};

inline constexpr uint8_t kBlockFree = 1;
inline constexpr char kTagUsed = 'K';
inline constexpr char kTagFree = 'a';
inline constexpr char kTagLarge = 'I';

// The caller area must hold the free links while the block is free: 8 bytes on
// 32-bit targets (smallest block 32), 16 on 64-bit ones (smallest block 40).
inline constexpr uint32_t kMinCaller = sizeof(PoolFreeLink) > 8 ? sizeof(PoolFreeLink) : 8;
inline constexpr uint32_t blockSizeFor(uint32_t n) { return (n + 24u) & ~7u; }  // header + n + tag, to 8
inline constexpr uint32_t kMinBlock = blockSizeFor(kMinCaller);

inline constexpr uint32_t kPoolMaxRequest = 4294967270u;  // larger requests are refused
inline constexpr uint32_t kLargeLimit = 990;              // global pool: above this bypasses segments

// A large block of the global pool: these links, then a block header
// (offset 0, previous size 0) and the block whose tag is 'I'.
struct PoolLargeLinks {
  PoolLargeLinks *newer;
  PoolLargeLinks *older;
};
inline constexpr uint32_t kLargeBlockLinks = sizeof(PoolLargeLinks);

// A large piece of the global pool: one link word, then the piece.
struct PoolLargePiece {
  PoolLargePiece *next;
};
inline constexpr uint32_t kLargePieceLink = sizeof(PoolLargePiece);


// 1 under 32, 2 under 64, ... 8 under 4096, else 9. Class 0 is only the list of
// segments whose gap dropped under 16 bytes.
inline uint8_t poolSizeClass(uint32_t n) {
  if (n < 32) return 1;
  int w = std::bit_width(n) - 4;
  return static_cast<uint8_t>(w > 9 ? 9 : w);
}

inline PoolBlockHeader *poolHeaderOf(void *callerArea) {
  return reinterpret_cast<PoolBlockHeader *>(static_cast<char *>(callerArea) - sizeof(PoolBlockHeader));
}
inline char *poolTagOf(PoolBlockHeader *h) { return reinterpret_cast<char *>(h) + h->size - 1; }
inline PoolSegment *poolSegmentOf(PoolBlockHeader *h) {
  return reinterpret_cast<PoolSegment *>(reinterpret_cast<char *>(h) - h->offset);
}
inline char *poolDataEnd(PoolSegment *seg) {
  return reinterpret_cast<char *>(seg) + static_cast<size_t>(poolSegmentBytes(seg->capacity));
}
inline char *poolDataStart(PoolSegment *seg) { return poolDataEnd(seg) - seg->capacity; }

// The first non-empty list above class c in a mask of non-empty lists, or 10.
inline int poolFirstAbove(uint16_t mask, int c) {
  unsigned above = mask & ~((2u << c) - 1u) & 0x3ffu;
  return above ? std::countr_zero(above) : 10;
}

inline void poolSegmentUnlink(Pool *pool, PoolSegment *seg) {
  if (seg->prev) {
    seg->prev->next = seg->next;
  } else {
    pool->segments[seg->cls] = seg->next;
    if (!seg->next) pool->segmentMask = static_cast<uint16_t>(pool->segmentMask & ~(1u << seg->cls));
  }
  if (seg->next) seg->next->prev = seg->prev;
}

inline void poolSegmentPush(Pool *pool, PoolSegment *seg, uint8_t cls) {
  seg->cls = cls;
  seg->prev = nullptr;
  seg->next = pool->segments[cls];
  if (seg->next) seg->next->prev = seg;
  pool->segments[cls] = seg;
  pool->segmentMask = static_cast<uint16_t>(pool->segmentMask | (1u << cls));
}

inline void poolSegmentMove(Pool *pool, PoolSegment *seg, uint8_t cls) {
  poolSegmentUnlink(pool, seg);
  poolSegmentPush(pool, seg, cls);
}

PoolSegment *poolSegmentNew(Pool *pool, uint32_t s);  // null when the system refuses

// Segment search, shared by pieces and blocks: finds (or makes) a segment
// whose gap holds s bytes, files it by the gap it will have once the caller
// has taken s, and makes it current. The caller subtracts s.
inline PoolSegment *poolSegmentSearch(Pool *pool, uint32_t s) {
  PoolSegment *seg = pool->current;
  if (!seg || seg->free < s) {
    uint8_t c = poolSizeClass(s);
    for (seg = pool->segments[c]; seg && seg->free < s; seg = seg->next) {}
    if (!seg) {
      // Every segment on a higher list has a gap of at least 2^(c+4) > s.
      int k = poolFirstAbove(pool->segmentMask, c);
      if (k > 9) return poolSegmentNew(pool, s);
      seg = pool->segments[k];
    }
  }
  uint32_t r = seg->free - s;
  if (r >= 16) {
    uint8_t c = poolSizeClass(r);
    if (c != seg->cls) poolSegmentMove(pool, seg, c);
  } else if (seg->cls != 0 || seg->prev) {
    poolSegmentMove(pool, seg, 0);
  }
  pool->current = seg;
  return seg;
}

void *poolExhausted();                     // reports unless quiet; always null
void *poolSysAllocChecked(uint64_t n, const char *file, int line);  // null when n does not fit a size_t

}  // namespace kvx
