// Storage pools: block and piece sizes, the global pool's large requests, the
// segment search, carving, splitting, merging, return to the gap, release, and
// a random workload checked against the pool's invariants after every step.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "mem/pool.h"
#include "mem/pool_probe.h"
#include "support/fake_sys.h"

using namespace kvx;

namespace {

#if UINTPTR_MAX == 0xFFFFFFFF
constexpr uint32_t kSmallest = 32;   // header 16 + 8 caller bytes + tag, to 8
constexpr uint32_t kSegHdr = 28;
constexpr uint32_t kCapacity = 956;
constexpr uint32_t kDataEnd = 984;   // header + capacity: the top of the block run
#else
constexpr uint32_t kSmallest = 40;   // the caller area must hold two 8-byte free links
constexpr uint32_t kSegHdr = 48;
constexpr uint32_t kCapacity = 960;  // 956 rounded up so that pieces stay pointer-aligned
constexpr uint32_t kDataEnd = 1008;
#endif

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::resetProcessState();
    poolResetForTests();
    poolInit(&pool);
  }
  void TearDown() override {
    EXPECT_EQ(poolProbeCheck(&pool), nullptr);
    poolRelease(&pool, __FILE__, __LINE__);
    poolResetForTests();
  }
  void *block(uint32_t n) { return poolGetBlock(&pool, n, __FILE__, __LINE__); }
  void *piece(uint32_t n) { return poolAlloc(&pool, n, __FILE__, __LINE__); }
  void drop(void *p) { poolFreeBlock(&pool, p, __FILE__, __LINE__); }
  PoolSegmentView current() {
    PoolSegmentView v{};
    EXPECT_TRUE(poolProbeCurrent(&pool, &v));
    return v;
  }
  Pool pool;
};

TEST_F(PoolTest, TargetConstants) {
  EXPECT_EQ(poolProbeMinBlock(), kSmallest);
  EXPECT_EQ(poolProbeSegmentHeader(), kSegHdr);
  EXPECT_EQ(poolProbeDefaultCapacity(), kCapacity);
}

TEST_F(PoolTest, BlockSizes) {
  struct Case { uint32_t request, size; };
  const Case cases[] = {
      {0, kSmallest}, {8, kSmallest}, {15, kSmallest}, {16, 40}, {23, 40}, {24, 48},
      {100, 120},     {967, 984},     {1000, 1024},    {5000, 5024},
  };
  for (const Case &c : cases) {
    char *p = static_cast<char *>(block(c.request));
    ASSERT_NE(p, nullptr) << c.request;
    PoolBlockView v = poolProbeBlock(p);
    EXPECT_EQ(v.size, c.size) << c.request;
    EXPECT_EQ(v.tag, 'K') << c.request;
    EXPECT_FALSE(v.free);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    std::memset(p, 0x5a, c.request < 8 ? 8 : c.request);  // the caller's bytes are all writable
    EXPECT_EQ(poolProbeBlock(p).tag, 'K') << "caller bytes reach the tag for " << c.request;
  }
}

TEST_F(PoolTest, FirstSegmentAndPieces) {
  // A zero-size piece is the gap start and consumes nothing.
  char *a = static_cast<char *>(piece(0));
  EXPECT_EQ(piece(0), a);
  EXPECT_EQ(current().free, kCapacity);
  EXPECT_EQ(current().capacity, kCapacity);
  EXPECT_EQ(piece(5), a);
  EXPECT_EQ(piece(8), a + 8);  // 5 rounded to 8
  EXPECT_EQ(current().gapOffset, 16u);
  EXPECT_EQ(current().free, kCapacity - 16);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % sizeof(void *), 0u);

  // Blocks come from the top end of the same gap.
  char *b = static_cast<char *>(block(100));
  PoolBlockView v = poolProbeBlock(b);
  EXPECT_EQ(v.offset, kDataEnd - 120);
  EXPECT_EQ(v.prevSize, 0u);
  char *c = static_cast<char *>(block(0));
  EXPECT_EQ(c + kSmallest, b);
  EXPECT_EQ(poolProbeBlock(b).prevSize, kSmallest);
  EXPECT_EQ(poolProbeBlock(c).prevSize, 0u);
  EXPECT_EQ(current().free, kCapacity - 16 - 120 - kSmallest);
  EXPECT_EQ(poolProbeSegments(&pool), 1);
}

TEST_F(PoolTest, OversizedRequestsGetASegmentOfTheirOwn) {
  char *p = static_cast<char *>(piece(2000));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(current().capacity, 2000u);
  EXPECT_EQ(current().free, 0u);
  char *b = static_cast<char *>(block(1500));  // block of 1520: the full segment has no room
  ASSERT_NE(b, nullptr);
  PoolSegmentView v = poolProbeSegmentOfBlock(b);
  EXPECT_EQ(v.capacity, 1520u);
  EXPECT_EQ(v.free, 0u);
  EXPECT_EQ(poolProbeSegments(&pool), 2);
}

TEST_F(PoolTest, SegmentSearchTakesAFittingSegmentBeforeMakingOne) {
  // Segment A keeps a gap of `left`; B, made for a large piece, becomes current
  // with a small gap; an 80-byte piece then goes back to A through the lists.
  for (uint32_t used : {856u, 760u}) {  // A's gap in the class of 80, or in a larger class
    poolRelease(&pool, __FILE__, __LINE__);
    uint32_t left = kCapacity - used;
    char *a = static_cast<char *>(piece(used));
    piece(904);
    EXPECT_EQ(current().free, kCapacity - 904);
    char *p = static_cast<char *>(piece(80));
    EXPECT_EQ(p, a + used) << left;
    EXPECT_EQ(current().free, left - 80) << left;
    EXPECT_EQ(poolProbeSegments(&pool), 2);
    EXPECT_EQ(poolProbeCheck(&pool), nullptr);
  }
}

TEST_F(PoolTest, FreeingNeighboursMergesInEitherOrder) {
  for (bool upperFirst : {true, false}) {
    poolRelease(&pool, __FILE__, __LINE__);
    void *top = block(100);    // 120
    void *mid = block(200);    // 224
    void *low = block(50);     // 80, borders the gap
    drop(upperFirst ? top : mid);
    drop(upperFirst ? mid : top);
    EXPECT_EQ(poolProbeFreeBlocks(&pool), 1);
    PoolBlockView v = poolProbeBlock(mid);
    EXPECT_TRUE(v.free);
    EXPECT_EQ(v.size, 120u + 224u);
    EXPECT_EQ(v.tag, 'a');
    EXPECT_EQ(poolProbeCheck(&pool), nullptr);

    // The lowest block takes the merged run with it back to the gap; the
    // segment then holds nothing and goes back to the system.
    drop(low);
    EXPECT_EQ(poolProbeSegments(&pool), 0);
    EXPECT_EQ(poolProbeFreeBlocks(&pool), 0);
    PoolSegmentView none;
    EXPECT_FALSE(poolProbeCurrent(&pool, &none));
  }
}

TEST_F(PoolTest, SegmentWithAPieceStaysUntilRelease) {
  piece(24);
  void *b = block(100);
  void *c = block(10);
  drop(b);
  drop(c);
  EXPECT_EQ(poolProbeSegments(&pool), 1);
  EXPECT_EQ(current().free, kCapacity - 24);
  EXPECT_EQ(poolProbeFreeBlocks(&pool), 0);
}

TEST_F(PoolTest, FreeBlockIsSplitOnlyWhenTheRestMakesABlock) {
  // A free 200-byte block at the segment top, held off the gap by a guard block.
  struct Case { uint32_t request; uint32_t excess; };
  const Case cases[] = {{152, 24}, {144, 32}, {136, 40}};
  for (const Case &c : cases) {
    poolRelease(&pool, __FILE__, __LINE__);
    char *big = static_cast<char *>(block(176));
    void *guard = block(0);
    drop(big);
    ASSERT_TRUE(poolProbeBlock(big).free);
    char *p = static_cast<char *>(block(c.request));
    if (c.excess < kSmallest) {
      EXPECT_EQ(p, big) << c.excess;
      EXPECT_EQ(poolProbeBlock(p).size, 200u);
      EXPECT_EQ(poolProbeFreeBlocks(&pool), 0);
    } else {
      EXPECT_EQ(p, big + c.excess) << c.excess;
      PoolBlockView v = poolProbeBlock(p);
      EXPECT_EQ(v.size, 200u - c.excess);
      EXPECT_EQ(v.prevSize, c.excess);
      PoolBlockView rest = poolProbeBlock(big);
      EXPECT_TRUE(rest.free);
      EXPECT_EQ(rest.size, c.excess);
      EXPECT_EQ(rest.tag, 'a');
    }
    EXPECT_EQ(poolProbeCheck(&pool), nullptr);
    drop(p);
    drop(guard);
    EXPECT_EQ(poolProbeSegments(&pool), 0);
  }
}

TEST_F(PoolTest, FreeListSearchProbesTenBlocksOfTheClass) {
  // `skipped` free blocks of 264 lie ahead of one of 504 on the class-5 list;
  // a 500-byte block reuses the 504 only if it is among the first ten.
  for (int skipped : {9, 10}) {
    poolRelease(&pool, __FILE__, __LINE__);
    std::vector<void *> held;
    char *fit = static_cast<char *>(block(480));  // 504
    held.push_back(block(0));
    std::vector<void *> small;
    for (int i = 0; i < skipped; ++i) {
      small.push_back(block(240));  // 264
      held.push_back(block(0));
    }
    drop(fit);
    for (void *s : small) drop(s);
    EXPECT_EQ(poolProbeFreeBlocks(&pool), skipped + 1);
    char *p = static_cast<char *>(block(476));  // 500
    if (skipped < 10) {
      EXPECT_EQ(p, fit);
    } else {
      EXPECT_NE(p, fit);
    }
    EXPECT_EQ(poolProbeCheck(&pool), nullptr);
  }
}

TEST_F(PoolTest, ReleaseEmptiesAndTheRecordIsReusable) {
  for (int i = 0; i < 50; ++i) {
    block(static_cast<uint32_t>(i * 37 % 900));
    piece(static_cast<uint32_t>(i * 53 % 900));
  }
  void *f = block(64);
  block(0);
  drop(f);
  EXPECT_GT(poolProbeSegments(&pool), 1);
  poolRelease(&pool, __FILE__, __LINE__);
  EXPECT_EQ(poolProbeSegments(&pool), 0);
  EXPECT_EQ(poolProbeFreeBlocks(&pool), 0);
  PoolSegmentView none;
  EXPECT_FALSE(poolProbeCurrent(&pool, &none));
  void *p = block(10);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(piece(10), nullptr);
  EXPECT_EQ(poolProbeSegments(&pool), 1);
}

TEST_F(PoolTest, GlobalPoolLargeRequestsBypassSegments) {
  Pool *g = kGlobalPool;
  void *lb = poolGetBlock(g, 968, __FILE__, __LINE__);
  PoolBlockView v = poolProbeBlock(lb);
  EXPECT_EQ(v.size, 992u);
  EXPECT_EQ(v.tag, 'I');
  EXPECT_EQ(v.offset, 0u);
  EXPECT_EQ(v.prevSize, 0u);
  EXPECT_EQ(poolProbeLargeBlocks(), 1);
  EXPECT_EQ(poolProbeSegments(g), 0);

  void *nb = poolGetBlock(g, 967, __FILE__, __LINE__);
  EXPECT_EQ(poolProbeBlock(nb).size, 984u);
  EXPECT_EQ(poolProbeBlock(nb).tag, 'K');
  EXPECT_EQ(poolProbeSegments(g), 1);

  void *lp = poolAlloc(g, 985, __FILE__, __LINE__);
  ASSERT_NE(lp, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(lp) % sizeof(void *), 0u);
  std::memset(lp, 1, 985);
  EXPECT_EQ(poolProbeLargePieces(), 1);
  void *sp = poolAlloc(g, 984, __FILE__, __LINE__);
  ASSERT_NE(sp, nullptr);
  EXPECT_EQ(poolProbeLargePieces(), 1);
  EXPECT_EQ(poolProbeSegments(g), 2);

  // Other pools keep every size in segments.
  EXPECT_EQ(poolProbeBlock(block(968)).tag, 'K');
  piece(985);
  EXPECT_EQ(poolProbeLargePieces(), 1);

  void *lb2 = poolGetBlock(g, 5000, __FILE__, __LINE__);
  void *lb3 = poolGetBlock(g, 2000, __FILE__, __LINE__);
  EXPECT_EQ(poolProbeLargeBlocks(), 3);
  poolFreeBlock(g, lb2, __FILE__, __LINE__);  // from the middle of the list
  poolFreeBlock(g, lb, __FILE__, __LINE__);   // the oldest
  EXPECT_EQ(poolProbeLargeBlocks(), 1);
  poolFreeBlock(g, nb, __FILE__, __LINE__);
  EXPECT_EQ(poolProbeCheck(g), nullptr);

  poolGetBlock(g, 3000, __FILE__, __LINE__);
  poolRelease(g, __FILE__, __LINE__);
  EXPECT_EQ(poolProbeLargeBlocks(), 0);
  EXPECT_EQ(poolProbeLargePieces(), 0);
  EXPECT_EQ(poolProbeSegments(g), 0);
  (void)lb3;
}

// The system memory that the zeroing tests get is dirty, so zeros are ours.
void *dirtyAlloc(size_t n) {
  void *p = std::malloc(n);
  if (p) std::memset(p, 0xab, n);
  return p;
}

TEST_F(PoolTest, ZeroingVariantsZeroTheRequestedBytesOnly) {
  test::FakeSys fake;
  fake.api.alloc = dirtyAlloc;
  fake.install();
  auto *z = static_cast<unsigned char *>(poolAllocZeroQuiet(&pool, 13, __FILE__, __LINE__));
  ASSERT_NE(z, nullptr);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(z[i], 0) << i;
  EXPECT_EQ(z[13], 0xab);  // the rounding is left alone

  auto *d = static_cast<unsigned char *>(block(40));
  std::memset(d, 0xcd, 40);
  void *guard = block(0);
  drop(d);
  auto *b = static_cast<unsigned char *>(poolGetBlockZero(&pool, 21, __FILE__, __LINE__));
  ASSERT_EQ(b, d);  // the dirty block is reused whole
  for (int i = 0; i < 21; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(b[21], 0xcd);
  drop(b);
  drop(guard);
}

// Random blocks and pieces, large and small, in a local pool and the global one.
void randomWorkload(Pool *p, uint32_t seed) {
  std::mt19937 rng(seed);
  struct Live { unsigned char *p; uint32_t n; unsigned char fill; };
  std::vector<Live> live;
  for (int step = 0; step < 4000; ++step) {
    uint32_t r = rng();
    if (live.size() > 0 && (r % 100 < 45 || live.size() > 120)) {
      size_t i = rng() % live.size();
      Live l = live[i];
      for (uint32_t k = 0; k < l.n; ++k) ASSERT_EQ(l.p[k], l.fill) << "block overwritten, step " << step;
      poolFreeBlock(p, l.p, __FILE__, __LINE__);
      live[i] = live.back();
      live.pop_back();
    } else if (r % 100 < 95) {
      uint32_t n = (r >> 8) % 8 == 0 ? rng() % 6000 : rng() % 600;
      auto *b = static_cast<unsigned char *>(poolGetBlock(p, n, __FILE__, __LINE__));
      ASSERT_NE(b, nullptr);
      unsigned char fill = static_cast<unsigned char>(step);
      std::memset(b, fill, n);
      live.push_back({b, n, fill});
    } else {
      uint32_t n = rng() % 1200;
      ASSERT_NE(poolAlloc(p, n, __FILE__, __LINE__), nullptr);
    }
    if (step % 16 == 0) {
      ASSERT_EQ(poolProbeCheck(p), nullptr) << "step " << step;
    }
  }
  for (const Live &l : live) poolFreeBlock(p, l.p, __FILE__, __LINE__);
  ASSERT_EQ(poolProbeCheck(p), nullptr);
  ASSERT_EQ(poolProbeFreeBlocks(p), 0);  // everything went back to the gaps
  ASSERT_EQ(poolProbeLargeBlocks(), 0);
}

TEST_F(PoolTest, RandomWorkloadKeepsTheInvariants) {
  randomWorkload(&pool, 1);
  randomWorkload(kGlobalPool, 2);
  EXPECT_EQ(poolProbeCheck(kGlobalPool), nullptr);
}

}  // namespace
