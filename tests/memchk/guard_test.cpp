// Guarding mode: the guard words, stomps found by a sweep, a free and the
// stop, the halted state that follows, the hex dump, damage to the checker's
// own records, a log that cannot be opened, and the blocks retained at a stop.
// Every overrun here lands in the guard bytes of its own system block.
#include <algorithm>
#include <cstring>

#include "memchk_fixture.h"

namespace kvx::test {
namespace {

using namespace kvx::memchk;

constexpr const char *kFoo = "src/a/foo.cpp";

std::vector<std::string> stompHeader(const std::string &at, int line, const std::string &last, int lastLine) {
  return {"",
          "Memory stomp detected at " + at + " Line " + std::to_string(line) + " (Last Success: " + last +
              " Line " + std::to_string(lastLine) + ")",
          "",
          "",
          "Memory stomp detected:",
          "======================",
          "",
          "Stomp\tSize\tAddress    \tLine\tFile",
          kDash};
}

TEST_F(MemchkTest, GuardedBlockTakesSixteenMoreBytesAndSitsBetweenTheGuardWords) {
  ASSERT_EQ(memchkStart(2, 0, nullptr), 1);
  EXPECT_EQ(g_memchkState, uint32_t{kMemchkGuarding});
  logFake().allocSizes.clear();
  auto *p = static_cast<unsigned char *>(sysAlloc(10, kFoo, 42));
  ASSERT_NE(p, nullptr);
  ASSERT_FALSE(logFake().allocSizes.empty());
  EXPECT_EQ(logFake().allocSizes.front(), 26u);  // the user block comes first, then the checker's record
  const unsigned char prefix[] = {0x14, 0x15, 0x16, 0x17, 0x14, 0x15, 0x16, 0x17};
  const unsigned char suffix[] = {0x17, 0x16, 0x15, 0x14, 0x17, 0x16, 0x15, 0x14};
  EXPECT_EQ(std::memcmp(p - 8, prefix, 8), 0);
  EXPECT_EQ(std::memcmp(p + 10, suffix, 8), 0);
  std::memset(p, 0, 10);  // the caller's bytes are the caller's
  memchkSweep("s.cpp", 1);
  EXPECT_EQ(g_memchkState, uint32_t{kMemchkGuarding});
  sysFree(p, kFoo, 43);  // the system block, not p, goes back (ASan checks)
  memchkStop("stop.cpp", 5);
  EXPECT_EQ(logLines(), cat({banner(), {"", "No memory stomps detected.", ""}, stopLines()}));
  EXPECT_EQ(g_memchkState, 0u);
  EXPECT_TRUE(logFake().hookTexts.empty());
}

enum class Finder { kSweep, kFree, kStop };

struct StompCase {
  const char *name;
  bool before, after;  // the byte before / after the caller's area is overwritten
  const char *kind;
  Finder finder;
  const char *at;
  int line;
};
// Shown by name: the record's padding bytes are never written.
void PrintTo(const StompCase &c, std::ostream *os) { *os << c.name; }

class StompKinds : public MemchkTest, public ::testing::WithParamInterface<StompCase> {};

TEST_P(StompKinds, ReportedInTheLogAndThroughMsgdThenTheCheckerHalts) {
  const StompCase &c = GetParam();
  ASSERT_EQ(memchkStart(2, 0, nullptr), 1);
  auto *p = static_cast<char *>(sysAlloc(10, kFoo, 42));
  if (c.before) p[-1] = 'x';
  if (c.after) p[10] = 'x';
  switch (c.finder) {
    case Finder::kSweep: memchkSweep(c.at, c.line); break;
    case Finder::kFree: sysFree(p, c.at, c.line); break;
    case Finder::kStop: memchkStop(c.at, c.line); break;
  }
  EXPECT_EQ(logLines(),
            cat({banner(), stompHeader(c.at, c.line, kFoo, 42),
                 {std::string(c.kind) + "\t26\t" + ptr(base(p)) + "\t42\t" + kFoo}, stopLines()}));
  ASSERT_EQ(logFake().hookTexts.size(), 1u);
  EXPECT_EQ(logFake().hookTexts[0], "Memory Checker: Memory stomp detected (" + std::string(c.at) + " Line " +
                                        std::to_string(c.line) + " Last success: " + kFoo +
                                        " Line 42). See log file memchk70123.log for more details");
  EXPECT_EQ(logFake().hookFlags[0] & 0x7002u, 0x7002u);

  // Halted for good: nothing more is tracked or checked, the log stays closed.
  EXPECT_EQ(g_memchkState, uint32_t{kMemchkHalted});
  logFake().allocSizes.clear();
  char *q = static_cast<char *>(sysAlloc(4, "later.cpp", 1));
  EXPECT_EQ(logFake().allocSizes, std::vector<size_t>{4});
  q[4 - 1] = 0;
  memchkSweep("again.cpp", 2);
  memchkStop("again.cpp", 3);
  sysFree(q, "later.cpp", 2);
  if (c.finder != Finder::kFree) sysFree(p, kFoo, 50);  // still the right system block
  EXPECT_EQ(logFake().modes.size(), 1u);
  EXPECT_EQ(logFake().hookTexts.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Memchk, StompKinds,
    ::testing::Values(StompCase{"SuffixBySweep", false, true, "SUFX", Finder::kSweep, "sweeper.cpp", 7},
                      StompCase{"PrefixByFree", true, false, "PFRX", Finder::kFree, "free.cpp", 9},
                      StompCase{"BothByStop", true, true, "BOTH", Finder::kStop, "stop.cpp", 11}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MemchkTest, HexDumpShowsTheDamagedBlockAndTheBlockBelowIt) {
  ASSERT_EQ(memchkStart(2, 0, nullptr), 1);
  ASSERT_EQ(memchkSetOption(kMemchkOptHexDump, 1), 1);
  auto *a = static_cast<char *>(sysAlloc(10, "lo.cpp", 1));
  auto *b = static_cast<char *>(sysAlloc(10, "hi.cpp", 2));
  if (a > b) std::swap(a, b);
  std::memcpy(a, "abcdefghij", 10);
  std::memcpy(b, "ABCDEFGHIJ", 10);
  b[-1] = 'Z';  // the last prefix byte of the higher block
  memchkSweep("sw.cpp", 3);
  auto lines = logLines();
  // The record of the damaged block, then its bytes, guard words included.
  auto at = std::find_if(lines.begin(), lines.end(), [](const std::string &l) { return l.rfind("PFRX\t", 0) == 0; });
  ASSERT_NE(at, lines.end());
  std::vector<std::string> rest(at, lines.end());
  ASSERT_GE(rest.size(), 8u);
  EXPECT_EQ(rest[1], "000000:.......ZABCDEFGH: 14 15 16 17 14 15 16 5A 41 42 43 44 45 46 47 48");
  EXPECT_EQ(rest[2], "000010:IJ........      : 49 4A 17 16 15 14 17 16 15 14");
  EXPECT_EQ(rest[3], "");
  EXPECT_EQ(rest[4].rfind("\tPREV BLOCK:\t26\t" + ptr(base(a)) + "\t", 0), 0u) << rest[4];
  EXPECT_EQ(rest[5], "000000:........abcdefgh: 14 15 16 17 14 15 16 17 61 62 63 64 65 66 67 68");
  EXPECT_EQ(rest[6], "000010:ij........      : 69 6A 17 16 15 14 17 16 15 14");
  EXPECT_EQ(rest[7], "");
  sysFree(a, "f.cpp", 1);
  sysFree(b, "f.cpp", 2);
}

TEST_F(MemchkTest, OnlyASuffixStompShowsNoPreviousBlock) {
  ASSERT_EQ(memchkStart(2, 0, nullptr), 1);
  ASSERT_EQ(memchkSetOption(kMemchkOptHexDump, 1), 1);
  auto *a = static_cast<char *>(sysAlloc(10, "lo.cpp", 1));
  auto *b = static_cast<char *>(sysAlloc(10, "hi.cpp", 2));
  std::memset(a, 'a', 10);  // the dump shows the caller's bytes: give them values
  std::memset(b, 'b', 10);
  char *hi = a > b ? a : b;
  hi[10] = 0;
  memchkSweep("sw.cpp", 3);
  for (const auto &l : logLines()) EXPECT_EQ(l.find("PREV BLOCK"), std::string::npos);
  sysFree(a, "f.cpp", 1);
  sysFree(b, "f.cpp", 2);
}

struct ItemCase {
  const char *name;
  bool node;
};
void PrintTo(const ItemCase &c, std::ostream *os) { *os << c.name; }

class OwnItems : public MemchkTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(OwnItems, DamageToTheCheckersOwnRecordsIsReportedUnderItsOwnName) {
  ASSERT_EQ(memchkStart(2, 0, nullptr), 1);
  char *p = static_cast<char *>(sysAlloc(4, kFoo, 42));
  void *item = GetParam().node ? static_cast<void *>(g_state.nodes) : static_cast<void *>(g_state.nodes->head);
  char *guard = static_cast<char *>(item) - 1;
  char saved = *guard;
  *guard = 0;
  memchkSweep("sw.cpp", 8);
#if UINTPTR_MAX == 0xFFFFFFFF
  const char *size = GetParam().node ? "20" : "28";
#else
  const char *size = GetParam().node ? "40" : "56";
#endif
  const char *line = GetParam().node ? "1915" : "1850";
  EXPECT_EQ(logLines(), cat({banner(), stompHeader("sw.cpp", 8, kFoo, 42),
                             {std::string("PFRX\t") + size + "\t" + ptr(item) + "\t" + line + "\tut/utmemchk"},
                             stopLines()}));
  // Its links are no longer trusted: the free leaves the block alone.
  sysFree(p, kFoo, 43);
  *guard = saved;
  std::free(p - 8);
}

INSTANTIATE_TEST_SUITE_P(Memchk, OwnItems, ::testing::Values(ItemCase{"Record", false}, ItemCase{"Node", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MemchkTest, LogThatCannotBeOpenedIsToldOnceAndTheTraceDoesNotRetry) {
  logFake().fail = true;
  ASSERT_EQ(memchkStart(2, 0, nullptr), 1);
  ASSERT_EQ(memchkSetOption(kMemchkOptTrace, 1), 1);
  char *p = static_cast<char *>(sysAlloc(8, kFoo, 42));
  char *q = static_cast<char *>(sysAlloc(8, kFoo, 43));
  sysFree(q, kFoo, 44);
  EXPECT_EQ(logFake().modes, std::vector<std::string>{"w"});
  ASSERT_EQ(logFake().hookTexts.size(), 1u);
  EXPECT_EQ(logFake().hookTexts[0], "Memory Checker: Could not open memchk70123.log, errno " + std::to_string(EACCES));

  // A stomp is still told, through msgd alone.
  p[8] = 0;
  memchkSweep("sw.cpp", 9);
  ASSERT_EQ(logFake().hookTexts.size(), 3u);
  EXPECT_EQ(logFake().hookTexts[1], logFake().hookTexts[0]);
  EXPECT_EQ(logFake().hookTexts[2],
            "Memory Checker: Memory stomp detected (sw.cpp Line 9 Last success: src/a/foo.cpp Line 44). "
            "See log file memchk70123.log for more details");
  EXPECT_EQ(g_memchkState, uint32_t{kMemchkHalted});
  sysFree(p, kFoo, 45);
}

TEST_F(MemchkTest, BlocksOutAtTheStopAreRetainedUntilTheirFree) {
  ASSERT_EQ(memchkStart(2, 0, nullptr), 1);
  void *p = sysAlloc(16, kFoo, 1);
  void *q = sysAlloc(4, kFoo, 2);
  sysFree(q, kFoo, 3);
  memchkStop("stop.cpp", 4);
  EXPECT_EQ(logLines(), cat({banner(), {"", "No memory stomps detected.", ""}, stopLines()}));
  EXPECT_EQ(g_memchkState, uint32_t{kMemchkHalted});
  EXPECT_EQ(memchkStart(1, 0, nullptr), 1);  // a new run may start meanwhile
  memchkStop("stop.cpp", 5);
  EXPECT_EQ(g_memchkState, uint32_t{kMemchkHalted});
  sysFree(p, kFoo, 6);  // found on the retained list: its system block goes back, then its record
  EXPECT_EQ(g_memchkState, 0u);
}

TEST_F(MemchkTest, BlocksFromBeforeTheStartOrOutsideTheFilterAreFreedAsThey) {
  void *before = sysAlloc(8, kFoo, 1);
  ASSERT_EQ(memchkStart(2, 0, "keep"), 1);
  void *skipped = sysAlloc(8, "x/other.cpp", 2);
  void *kept = sysAlloc(8, "x/keep.cpp", 3);
  sysFree(before, kFoo, 4);
  sysFree(skipped, kFoo, 5);
  sysFree(kept, kFoo, 6);
  memchkStop("stop.cpp", 7);
  EXPECT_EQ(g_memchkState, 0u);
}

TEST_F(MemchkTest, SweepIntervalChecksBeforeEveryNthAllocation) {
  ASSERT_EQ(memchkStart(2, 0, nullptr), 1);
  ASSERT_EQ(memchkSetOption(kMemchkOptSweepInterval, 3), 1);
  char *p = static_cast<char *>(sysAlloc(8, kFoo, 1));  // 1st
  p[8] = 0;
  void *q = sysAlloc(8, kFoo, 2);                       // 2nd: no sweep
  EXPECT_EQ(g_memchkState, uint32_t{kMemchkGuarding});
  void *r = sysAlloc(8, kFoo, 3);                       // 3rd: sweeps and halts
  EXPECT_EQ(g_memchkState, uint32_t{kMemchkHalted});
  ASSERT_EQ(logFake().hookTexts.size(), 1u);
  sysFree(r, kFoo, 4);
  sysFree(q, kFoo, 5);
  sysFree(p, kFoo, 6);
}

}  // namespace
}  // namespace kvx::test
