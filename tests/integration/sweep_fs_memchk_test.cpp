// Allocation failures in the open-file name table and under the memory
// checker. A name that cannot be copied is simply not recorded (never a stale
// one in its place); a record the checker cannot get leaves its block
// untracked, and the block still goes back whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "msg/context.h"
#include "fs/file.h"
#include "integration/fault_rig.h"
#include "kvxlog.h"
#include "mem/memchk.h"
#include "mem/pool.h"

namespace kvx::test {
namespace {

// Thirty files opened, the last closed behind the layer's back as msgClose
// does (its name stays) and its number taken by the next open, twenty closed
// (the table compacts), and ten more opened.
TEST(NameTableSweep, NamesAreRecordedOrLeftOutNeverWrong) {
  std::string dir = tempDir();
  std::vector<std::string> names;
  for (int i = 0; i < 41; ++i) {
    // The name that takes the kept number is long enough to need a segment of
    // the name pool of its own, so one of the faults lands on its copy.
    std::string padding;
    for (int k = 0; i == 30 && k < 300; ++k) padding += "./";
    names.push_back(dir + "/" + padding + "f" + std::to_string(i));
    std::ofstream(names.back()) << i;
  }
  FaultRig rig;
  std::vector<std::pair<int, int>> open;   // file number, index of its name
  int leftOut = 0;
  FaultPath path;
  path.run = [&] {
    open.clear();
    for (int i = 0; i < 30; ++i) open.emplace_back(fsOpen(names[i].c_str(), kOpenRead | kOpenBinary), i);
    int kept = open[29].first;
    osClose(kept);
    open[29] = {fsOpen(names[30].c_str(), kOpenRead | kOpenBinary), 30};
    EXPECT_EQ(open[29].first, kept);
    for (int i = 0; i < 20; ++i) fsClose(open[i].first);
    open.erase(open.begin(), open.begin() + 20);
    for (int i = 31; i < 41; ++i) open.emplace_back(fsOpen(names[i].c_str(), kOpenRead | kOpenBinary), i);
  };
  path.check = [&](const FaultRun &r) {
    int missing = 0;
    for (auto [fd, i] : open) {
      ASSERT_GE(fd, 3) << names[i];
      const char *got = fsNameOf(fd);
      if (!got) ++missing;
      else EXPECT_STREQ(got, names[i].c_str());
    }
    EXPECT_EQ(fsNameTableState().named, static_cast<int>(open.size()) - missing);
    if (!r.hit) {
      EXPECT_EQ(missing, 0);
    } else if (!r.persistent) {
      EXPECT_LE(missing, 1);
    }
    leftOut += missing;
    for (auto [fd, i] : open) fsClose(fd);
    EXPECT_EQ(fsNameTableState().named, 0);
  };
  rig.sweep(path);
  EXPECT_GT(leftOut, 0);
}

// The same fault on its own: a number whose file was closed behind the
// layer's back and whose new name cannot be recorded (no memory for the copy,
// or 100 names held) shows no name rather than the old file's.
TEST(NameTableSweep, AnUnrecordedNameDropsTheOneItsNumberKept) {
  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "100 names held" : "no memory for the copy");
    FakeSys fake;
    resetProcessState();
    fsNameAdd(7, "old");
    for (int fd = 8; full && fd < 7 + kNameTableSize; ++fd) fsNameAdd(fd, "other");
    if (!full) fake.failAllocAt(1, true);
    fsNameAdd(7, std::string(1200, 'n').c_str());
    EXPECT_EQ(fsNameOf(7), nullptr);
    EXPECT_EQ(fsNameTableState().named, full ? kNameTableSize - 1 : 0);
    resetProcessState();
  }
}

struct CheckerLog {
  static std::string &dir() {
    static std::string d;
    return d;
  }
  static std::string text() {
    std::ifstream in(dir() + "/memchk4321.log", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

class CheckerSweep : public ::testing::TestWithParam<int> {};

// The checker's records and nodes come from the same allocator as the blocks
// it tracks, so every fault lands either on a block (null to the caller, and
// the pool reports) or on a record of the checker (the block goes out untracked).
TEST_P(CheckerSweep, BlocksComeBackWholeWhateverTheCheckerCouldRecord) {
  const int mode = GetParam();
  CheckerLog::dir() = tempDir();
  FaultRig rig;
  rig.fake.api.getPid = [] { return 4321; };
  rig.fake.api.openLog = [](const char *name, int append) {
    return std::fopen((CheckerLog::dir() + "/" + name).c_str(), append ? "a" : "w");
  };
  rig.fake.install();
  int untracked = 0, refused = 0;
  void *direct = nullptr;
  FaultPath path;
  path.setup = [] {
    std::remove((CheckerLog::dir() + "/memchk4321.log").c_str());
    msgn(1450);   // the exhaustion report's own catalog use is made before the checker starts
  };
  path.run = [&] {
    ASSERT_EQ(memchkStart(mode, 0, nullptr), 1);
    direct = sysAlloc(40, "t/sweep", 1);
    if (direct) std::memset(direct, 0x5A, 40);
    Pool pool;
    poolInit(&pool);
    void *a = poolGetBlock(&pool, 100, "t/sweep", 2);
    void *b = poolGetBlock(&pool, 2000, "t/sweep", 3);
    void *c = poolAlloc(&pool, 50, "t/sweep", 4);
    for (void *p : {a, b, c})
      if (p) std::memset(p, 0x33, 50);
    if (a) poolFreeBlock(&pool, a, "t/sweep", 5);
    poolRelease(&pool, "t/sweep", 6);
    sysFree(direct, "t/sweep", 7);
    memchkStop("t/sweep", 8);
  };
  path.check = [&](const FaultRun &r) {
    EXPECT_EQ(g_memchkState, 0u);
    EXPECT_EQ(r.out.find("stomp"), std::string::npos) << r.out;
    std::string log = CheckerLog::text();
    EXPECT_EQ(log.find("PFRX"), std::string::npos);
    EXPECT_EQ(log.find("SUFX"), std::string::npos);
    EXPECT_NE(log.find(mode == 1 ? "No memory leaks detected." : "No memory stomps detected."), std::string::npos)
        << log;
    if (!r.hit) return;
    if (r.out.find("1450") != std::string::npos || r.out.find("storage pool") != std::string::npos) ++refused;
    else if (direct) ++untracked;
  };
  auto runs = rig.sweep(path);
  EXPECT_GT(refused, 0);
  EXPECT_GT(untracked, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, CheckerSweep, ::testing::Values(1, 2),
                         [](const auto &info) { return info.param == 1 ? "Tracking" : "Guarding"; });

}  // namespace
}  // namespace kvx::test
