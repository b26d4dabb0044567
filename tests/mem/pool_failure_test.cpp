// The system wrappers and the pools when the system refuses memory: the fake
// platform's refusals, null results with no partial state, the exhaustion
// report and stop (or silence in the quiet variants), and oversized requests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "msg/context.h"
#include "mem/pool.h"
#include "mem/pool_probe.h"
#include "diag/msgids.h"
#include "support/fake_sys.h"

using namespace kvx;

namespace {

class PoolFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::resetProcessState();
    poolResetForTests();
    poolInit(&pool);
    fake.captureStdout();
    g_diag.stubs = {};
  }
  void TearDown() override {
    poolRelease(&pool, __FILE__, __LINE__);
    poolResetForTests();
  }
  // The catalog prints the message text, or a replacement naming the number.
  static bool mentions(const std::string &out, int number, const char *word) {
    return out.find(std::to_string(number)) != std::string::npos || out.find(word) != std::string::npos;
  }
  test::FakeSys fake;
  Pool pool;
};

TEST_F(PoolFailureTest, FakePlatformRefusesTheNthAllocation) {
  fake.failAllocAt(2);
  void *a = sysAlloc(16, __FILE__, __LINE__);
  void *b = sysAlloc(16, __FILE__, __LINE__);
  void *c = sysAlloc(16, __FILE__, __LINE__);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(c, nullptr);
  EXPECT_TRUE(fake.faultHit());
  EXPECT_EQ(fake.allocCalls(), 3);
  sysFree(a, __FILE__, __LINE__);
  sysFree(c, __FILE__, __LINE__);
  sysFree(nullptr, __FILE__, __LINE__);  // ignored

  fake.failAllocAt(2, true);
  a = sysAlloc(8, __FILE__, __LINE__);
  EXPECT_NE(a, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sysAlloc(8, __FILE__, __LINE__), nullptr) << i;
  sysFree(a, __FILE__, __LINE__);
}

using AllocFn = void *(*)(Pool *, uint32_t, const char *, int);
struct FailCase {
  const char *name;
  AllocFn fn;
  bool global;
  uint32_t size;
  bool quiet;
};
const FailCase kFailCases[] = {
    {"poolAlloc", poolAlloc, false, 24, false},
    {"poolGetBlock", poolGetBlock, false, 24, false},
    {"poolGetBlockZero", poolGetBlockZero, false, 24, false},
    {"large piece", poolAlloc, true, 2000, false},
    {"large block", poolGetBlock, true, 2000, false},
    {"poolAllocQuiet", poolAllocQuiet, false, 24, true},
    {"poolAllocZeroQuiet", poolAllocZeroQuiet, false, 24, true},
    {"poolGetBlockQuiet", poolGetBlockQuiet, false, 24, true},
    {"quiet large block", poolGetBlockQuiet, true, 2000, true},
};

TEST_F(PoolFailureTest, RefusedMemoryGivesNullAndNoPartialState) {
  for (const FailCase &c : kFailCases) {
    Pool *p = c.global ? kGlobalPool : &pool;
    fake.stdoutText.clear();
    g_diag.stubs = {};
    fake.failAllocAt(1);
    EXPECT_EQ(c.fn(p, c.size, __FILE__, __LINE__), nullptr) << c.name;
    EXPECT_TRUE(fake.faultHit()) << c.name;
    EXPECT_EQ(poolProbeLargeBlocks() + poolProbeLargePieces(), 0) << c.name;
    if (!c.global) {  // the report itself may use the global pool's segments
      EXPECT_EQ(poolProbeSegments(p), 0) << c.name;
      PoolSegmentView none;
      EXPECT_FALSE(poolProbeCurrent(p, &none)) << c.name;
    }
    if (c.quiet) {
      EXPECT_EQ(fake.stdoutText, "") << c.name;
      EXPECT_EQ(g_diag.stubs.stops, 0) << c.name;
    } else {
      EXPECT_TRUE(mentions(fake.stdoutText, kMsgPoolExhausted, "memory")) << c.name << ": " << fake.stdoutText;
      EXPECT_EQ(g_diag.stubs.stops, 1) << c.name;
      EXPECT_EQ(g_diag.stubs.lastStopKind, 0u);
      EXPECT_EQ(g_diag.stubs.lastStopCode, 2);
    }
    EXPECT_TRUE(poolProbeReportSwitch()) << c.name;
    // The refusal was once: the same request now succeeds.
    void *ok = c.fn(p, c.size, __FILE__, __LINE__);
    EXPECT_NE(ok, nullptr) << c.name;
    EXPECT_EQ(poolProbeCheck(p), nullptr) << c.name;
    poolRelease(p, __FILE__, __LINE__);
  }
}

TEST_F(PoolFailureTest, RefusalOfANewSegmentLeavesTheOthersUsable) {
  void *a = poolGetBlock(&pool, 600, __FILE__, __LINE__);
  ASSERT_NE(a, nullptr);
  fake.failAllocAt(1, true);
  EXPECT_EQ(poolGetBlockQuiet(&pool, 600, __FILE__, __LINE__), nullptr);  // needs a second segment
  EXPECT_EQ(poolAllocQuiet(&pool, 900, __FILE__, __LINE__), nullptr);
  void *b = poolGetBlockQuiet(&pool, 100, __FILE__, __LINE__);  // still fits the first
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(poolProbeSegments(&pool), 1);
  EXPECT_EQ(poolProbeCheck(&pool), nullptr);
  EXPECT_EQ(fake.stdoutText, "");
  poolFreeBlock(&pool, a, __FILE__, __LINE__);
  poolFreeBlock(&pool, b, __FILE__, __LINE__);
  EXPECT_EQ(poolProbeSegments(&pool), 0);
}

// Refuses (and records) every request of a gigabyte or more.
size_t g_largestRequest;
void *refuseHuge(size_t n) {
  if (n < (size_t{1} << 30)) return std::malloc(n);
  if (n > g_largestRequest) g_largestRequest = n;
  return nullptr;
}

TEST_F(PoolFailureTest, OversizedRequestsAreRefusedWithoutWrapping) {
  fake.api.alloc = refuseHuge;
  fake.install();
  for (Pool *p : {&pool, kGlobalPool}) {
    for (AllocFn fn : {poolAlloc, poolGetBlock, poolAllocQuiet, poolGetBlockQuiet}) {
      for (uint32_t size : {4294967271u, 4294967295u}) {
        fake.stdoutText.clear();
        g_diag.stubs = {};
        g_largestRequest = 0;
        EXPECT_EQ(fn(p, size, __FILE__, __LINE__), nullptr) << size;
        EXPECT_EQ(g_largestRequest, 0u) << "the system was asked for " << size;
        EXPECT_TRUE(mentions(fake.stdoutText, kMsgPoolOversize, "too large")) << fake.stdoutText;
        EXPECT_EQ(g_diag.stubs.stops, 0);
      }
      // The largest request allowed goes to the system whole, or not at all
      // where its overhead would not fit a size_t; never a wrapped small size.
      g_largestRequest = 0;
      fake.stdoutText.clear();
      EXPECT_EQ(fn(p, 4294967270u, __FILE__, __LINE__), nullptr);
      EXPECT_FALSE(mentions(fake.stdoutText, kMsgPoolOversize, "too large")) << fake.stdoutText;
      if (g_largestRequest != 0) {
        EXPECT_GT(uint64_t{g_largestRequest}, 4294967270u);
      }
      EXPECT_EQ(poolProbeLargeBlocks() + poolProbeLargePieces(), 0);
      if (p == &pool) {
        EXPECT_EQ(poolProbeSegments(p), 0);
      }
    }
  }
}

}  // namespace
