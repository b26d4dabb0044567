// Test-only views of the pools' internals: block headers, segments, list
// lengths and a full consistency walk. Callers of the pools never use these;
// the layouts stay private to the pool's own files.
#pragma once
#include <cstdint>

#include "mem/pool.h"

namespace kvx {

struct PoolBlockView {
  uint32_t offset, prevSize, size;
  bool free;
  char tag;        // the block's last byte
};
struct PoolSegmentView {
  uint32_t free, capacity;
  uint32_t gapOffset;   // gap start, from the start of the data area
  int cls;              // the segment list it is on
};

PoolBlockView poolProbeBlock(void *callerArea);
PoolSegmentView poolProbeSegmentOfBlock(void *callerArea);
bool poolProbeCurrent(const Pool *pool, PoolSegmentView *out);  // false when there is none
int poolProbeSegments(const Pool *pool);                        // on all ten lists
int poolProbeFreeBlocks(const Pool *pool);                      // on all ten lists
int poolProbeLargeBlocks();
int poolProbeLargePieces();
bool poolProbeReportSwitch();
uint32_t poolProbeMinBlock();          // the smallest block size of this target
uint32_t poolProbeSegmentHeader();     // the segment header's own size
uint32_t poolProbeDefaultCapacity();

// Walks every segment and block; null when all invariants hold, else what broke.
const char *poolProbeCheck(const Pool *pool);

}  // namespace kvx
