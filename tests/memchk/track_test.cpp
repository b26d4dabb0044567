// Tracking mode and what every mode shares: the leak report with known false
// leaks and the trace, the source-name filter, the start and option limits,
// the log's append mode, a record the checker cannot get, and the message path
// making no call into the checker while it is off.
#include <cstring>

#include "kvxlog.h"
#include "memchk_fixture.h"

namespace kvx::test {
namespace {

using namespace kvx::memchk;

// Expected heading of the leak section; each string is one log line, so an empty string stands for
// a blank line. A leak's own lines follow directly after the dashes.
const std::vector<std::string> kLeakHead = {"", "Memory leaks detected:", "=====================", "",
                                            "Size\t\tLine\tFile", "(bytes)", kDash};
// Opens with two blank lines where kLeakHead has one, because the log is compared line for line.
const std::vector<std::string> kFalseHead = {"", "", "Known False Memory leaks:", "========================", "",
                                             "Size\t\tLine\tFile", "(bytes)", kDash};

struct LeakCase {
  const char *name;
  bool falseLeaks, trace;
};
// Shown by name: the record's padding bytes are never written.
void PrintTo(const LeakCase &c, std::ostream *os) { *os << c.name; }

class LeakReport : public MemchkTest, public ::testing::WithParamInterface<LeakCase> {};

// Four blocks are taken and one is given back, so three are live at the stop. The option and trace
// flags then decide which of them are listed and how.
TEST_P(LeakReport, ListsSizeLineAndSourceNewestFirstAndFalseLeaksApart) {
  const LeakCase &c = GetParam();
  ASSERT_EQ(memchkStart(1, 0, nullptr), 1);
  memchkSetOption(kMemchkOptFalseLeaks, c.falseLeaks);
  memchkSetOption(kMemchkOptTrace, c.trace);
  void *a = sysAlloc(24, "c/dir/leaky.cpp", 77);
  // The mark is made before the allocation it applies to: b becomes the known false leak, while a,
  // taken earlier, stays an ordinary one.
  memchkMarkFalseLeak();
  void *b = sysAlloc(8, "x\\keep.cpp", 5);
  void *d = sysAlloc(3, nullptr, 9);
  // Freed before the stop, so e shows up in the trace lines but in neither leak section.
  void *e = sysAlloc(6, "gone.cpp", 1);
  sysFree(e, "gone.cpp", 2);
  memchkStop("stop.cpp", 1);

  // Trace lines are written as the calls happen and the banner only at the stop, so they stand
  // above it in the log. A missing source name is written as "?".
  std::vector<std::string> want;
  if (c.trace)
    want = {"1 Alloc " + ptr(a) + " len 24 c/dir/leaky.cpp at 77", "2 Alloc " + ptr(b) + " len 8 x\\keep.cpp at 5",
            "3 Alloc " + ptr(d) + " len 3 ? at 9", "4 Alloc " + ptr(e) + " len 6 gone.cpp at 1",
            "Free " + ptr(e)};
  want = cat({want, banner(), kLeakHead});
  // Tracing also adds the block's address to the end of each leak line. The newest block comes
  // first, so d precedes a.
  if (c.trace)
    want = cat({want, {"       3\t9\t? " + ptr(d), "      24\t77\tc/dir/leaky.cpp " + ptr(a)}});
  else
    want = cat({want, {"       3\t9\t?", "      24\t77\tc/dir/leaky.cpp"}});
  // With the option off, b is left out of the log altogether; it does not fall back into the
  // ordinary leak list.
  if (c.falseLeaks)
    want = cat({want, kFalseHead, {c.trace ? "       8\t5\tx\\keep.cpp " + ptr(b) : "       8\t5\tx\\keep.cpp"}});
  want = cat({want, stopLines()});
  EXPECT_EQ(logLines(), want);
  EXPECT_EQ(g_memchkState, 0u);
  // The blocks had to stay live until the stop to be reported, so they are released only now, with
  // the checker off.
  for (void *p : {a, b, d}) sysFree(p, "end.cpp", 1);
}

// The last argument turns each case's name into the test's suffix, which GoogleTest requires to be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Memchk, LeakReport,
                         ::testing::Values(LeakCase{"Plain", false, false}, LeakCase{"WithFalseLeaks", true, false},
                                           LeakCase{"WithTrace", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MemchkTest, NoLeaksAndTheAppendFlag) {
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(memchkStart(1, 1, nullptr), 1);
    memchkSetOption(kMemchkOptFalseLeaks, 1);
    sysFree(sysAlloc(5, "a.cpp", 1), "a.cpp", 2);
    memchkStop("stop.cpp", 3);
  }
  // One open per run, both for appending, so the second report lands after the first in the same
  // file.
  EXPECT_EQ(logFake().modes, (std::vector<std::string>{"a", "a"}));
  auto one = cat({banner(), {"", "No memory leaks detected.", ""}, {"", "No false memory leaks detected.", ""},
                  stopLines()});
  EXPECT_EQ(logLines(), cat({one, one}));
}

// The filter is a case-sensitive prefix of the name after the last slash or backslash.
// "keep/other.cpp" matches only in its folder, "x/kee.cpp" is too short and "x/Keep.cpp" differs
// in case. A block without a source name passes the filter.
TEST_F(MemchkTest, SourceNameFilterLooksAtTheLastComponent) {
  ASSERT_EQ(memchkStart(1, 0, "keep"), 1);
  std::vector<void *> blocks;
  for (const char *file : {"a/b\\keeper.cpp", "keep/other.cpp", static_cast<const char *>(nullptr), "x/kee.cpp",
                           "keep.cpp", "x/Keep.cpp"})
    blocks.push_back(sysAlloc(4, file, 1));
  memchkStop("stop.cpp", 1);
  EXPECT_EQ(logLines(), cat({banner(), kLeakHead, {"       4\t1\tkeep.cpp", "       4\t1\t?",
                                                   "       4\t1\ta/b\\keeper.cpp"}, stopLines()}));
  for (void *p : blocks) sysFree(p, "end.cpp", 1);
}

TEST_F(MemchkTest, SourceNameFilterKeepsFiftyBytes) {
  std::string k50(50, 'k');
  ASSERT_EQ(memchkStart(1, 0, (k50 + "0123456789").c_str()), 1);
  // The digits beyond the fiftieth byte are dropped, otherwise the X in match would differ from
  // the 0. With 49 k's, miss fails at the last byte kept, which shows that all fifty count.
  std::string match = "d/" + k50 + "X.c", miss = "d/" + k50.substr(1) + ".c";
  void *a = sysAlloc(4, match.c_str(), 1);
  void *b = sysAlloc(4, miss.c_str(), 2);
  memchkStop("stop.cpp", 1);
  EXPECT_EQ(logLines(), cat({banner(), kLeakHead, {"       4\t1\t" + match}, stopLines()}));
  sysFree(a, "end.cpp", 1);
  sysFree(b, "end.cpp", 1);
}

TEST_F(MemchkTest, StartAndOptionLimits) {
  EXPECT_EQ(memchkStart(3, 0, nullptr), 0);
  EXPECT_EQ(memchkStart(-1, 0, nullptr), 0);
  // Mode 0 is accepted but leaves the checker off, so the start after it still succeeds.
  EXPECT_EQ(memchkStart(0, 0, nullptr), 1);
  EXPECT_EQ(g_memchkState, 0u);
  EXPECT_EQ(memchkStart(1, 0, nullptr), 1);
  EXPECT_EQ(memchkStart(2, 0, nullptr), 0);  // already tracking
  EXPECT_EQ(memchkStart(1, 0, nullptr), 0);
  EXPECT_EQ(g_memchkState, uint32_t{kMemchkTracking});

  // Indexes 0 and 5 lie just outside the accepted range, 4 and 1 are taken; values run from 0 to
  // 32767.
  struct {
    int index, value, result;
  } const options[] = {{0, 1, 0}, {5, 1, 0}, {2, -1, 0}, {2, 32768, 0}, {4, 32767, 1}, {1, 0, 1}};
  for (const auto &o : options)
    EXPECT_EQ(memchkSetOption(o.index, o.value), o.result) << o.index << " " << o.value;
  EXPECT_EQ(g_state.options[4], 32767);

  memchkStop("stop.cpp", 1);
  EXPECT_EQ(g_memchkState, 0u);
  EXPECT_EQ(g_state.options[4], 0);  // the stop clears the options
  memchkStop("stop.cpp", 2);  // nothing to stop: no second log
  EXPECT_EQ(logFake().modes.size(), 1u);
}

TEST_F(MemchkTest, WithoutMemoryForItsRecordTheBlockGoesOutUntracked) {
  ASSERT_EQ(memchkStart(1, 0, nullptr), 1);
  // The fake counts down on each system allocation: the first call takes 2 to 1 and succeeds, the
  // second reaches 0 and returns null.
  logFake().failAlloc = 2;  // the block, then its record
  void *p = sysAlloc(12, "a.cpp", 1);
  ASSERT_NE(p, nullptr);
  // Writes all 12 bytes, since the caller must get a fully usable block even when its record is
  // missing.
  std::memset(p, 1, 12);
  logFake().failAlloc = 1;  // the block itself
  EXPECT_EQ(sysAlloc(12, "a.cpp", 2), nullptr);
  memchkStop("stop.cpp", 1);
  // p is still live here, yet without a record it cannot be reported as a leak.
  EXPECT_EQ(logLines(), cat({banner(), {"", "No memory leaks detected.", ""}, stopLines()}));
  sysFree(p, "a.cpp", 3);
}

// Blocks registered under an owner can be dropped together, without a free for each. The trace
// then says "Free block" rather than "Free", newest first.
TEST_F(MemchkTest, DroppingAnOwnerAtOnceTracesEachBlock) {
  ASSERT_EQ(memchkStart(1, 0, nullptr), 1);
  memchkSetOption(kMemchkOptTrace, 1);
  // Only the address of segment matters: it is the key that ties both blocks to one owner.
  int segment = 0;
  alignas(8) char area[64];
  EXPECT_EQ(memchkTrack(&segment, area, 32, "pool.cpp", 10), area);
  EXPECT_EQ(memchkTrack(&segment, area + 32, 32, "pool.cpp", 11), area + 32);
  memchkUntrackOwner(&segment, "pool.cpp", 12);
  EXPECT_EQ(g_state.nodes, nullptr);
  memchkStop("stop.cpp", 1);
  EXPECT_EQ(logLines(), cat({{"1 Alloc " + ptr(area) + " len 32 pool.cpp at 10",
                              "2 Alloc " + ptr(area + 32) + " len 32 pool.cpp at 11",
                              "Free block " + ptr(area + 32), "Free block " + ptr(area)},
                             banner(), {"", "No memory leaks detected.", ""}, stopLines()}));
}

// The call counter is read first and must be unchanged after a mark, three kinds of message and an
// allocation with its free, all made while the checker is off.
TEST_F(MemchkTest, OffTheMessagePathMakesNoCallIntoTheChecker) {
  uint32_t calls = memchkCallsForTests();
  memchkMarkFalseLeak();
  msgd("text %s %i", "arg", 5);
  char buf[512];
  msgb(buf, "text %s", "arg");
  msgt("text %B");
  sysFree(sysAlloc(10, "a.cpp", 1), "a.cpp", 2);
  EXPECT_EQ(memchkCallsForTests(), calls);

  // The mark made while off does not carry over into a later run.
  ASSERT_EQ(memchkStart(1, 0, nullptr), 1);
  // Turned on so that a leftover mark would be visible: p would then move from the leak list to
  // the false leak section.
  memchkSetOption(kMemchkOptFalseLeaks, 1);
  void *p = sysAlloc(10, "a.cpp", 3);
  // Shows that the counter does move while tracking, which gives the equality above its meaning.
  EXPECT_GT(memchkCallsForTests(), calls);
  memchkStop("stop.cpp", 1);
  EXPECT_EQ(logLines(), cat({banner(), kLeakHead, {"      10\t3\ta.cpp"}, {"", "No false memory leaks detected.", ""},
                             stopLines()}));
  sysFree(p, "a.cpp", 4);
}

}  // namespace
}  // namespace kvx::test
