// Allocation failures while conversions are set up from the built conversion
// map: single-byte and double-byte tables, a derived Unicode form, and a
// conversion in two steps with its intermediate buffer. A set-up that fails
// reports 6058 and hands out no handle; nothing half-built stays behind, so
// the same set-up asked again gives a handle that converts correctly.
#include <gtest/gtest.h>

#include <string>

#include "cc/cc.h"
#include "integration/fault_rig.h"
#include "kvxlog.h"

namespace kvx::test {
namespace {

struct Pair {
  const char *from, *to;
  std::string in, out;   // a sample and what it becomes
};

const Pair kPairs[] = {
    {"ISO8859-1", "UTF-8", "caf\xE9", "caf\xC3\xA9"},                       // single-byte tables
    {"Shift-JIS", "UTF-8", "A\x82\xA0", "A\xE3\x81\x82"},                   // double-byte tables
    {"SHIFT-JIS", "UTF-16LE", "A\x82\xA0", std::string("A\0\x42\x30", 4)},  // through UTF-8
    {"UTF-16LE", "ISO8859-1", std::string("c\0a\0f\0\xE9\0", 8), "caf\xE9"},    // two steps, through UTF-8
};
constexpr int kPairCount = sizeof kPairs / sizeof kPairs[0];

// 0 and the sample converted, 1 when the set-up failed, 2 when the
// conversion failed after a set-up that worked.
int openAndConvert(const Pair &p, std::string *got) {
  Conversion *h = nullptr;
  if (ccOpenConversion(p.from, p.to, 0, &h) != 0) {
    EXPECT_EQ(h, nullptr) << p.from << " to " << p.to;
    return 1;
  }
  EXPECT_NE(h, nullptr) << p.from << " to " << p.to;
  char dst[64] = {};
  uint32_t n = 0;
  if (ccConvert(dst, sizeof dst, p.in.data(), static_cast<uint32_t>(p.in.size()), h, &n) != kCcOk) return 2;
  got->assign(dst, n);
  return 0;
}

class ConversionSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    map_ = builtConvMap();
    catalog_ = builtCatalog();
    if (map_.empty() || catalog_.empty()) GTEST_SKIP() << "no conversion map or catalog in this build tree";
    setEnv("KVXCONV", map_.c_str());
    resetProcessState();
    evtsetkvxmsg(catalog_.c_str());
    char buf[512];
    msgp(0, 6058, buf);
    noMemory_ = buf;
    resetProcessState();
  }
  void TearDown() override {
    setEnv("KVXCONV", nullptr);
    resetProcessState();
  }
  std::string map_, catalog_, noMemory_;
};

TEST_F(ConversionSweep, FailedSetUpsReportAndLeaveNothingHalfBuilt) {
  FaultRig rig;
  int results[kPairCount];
  std::string got[kPairCount];
  int failed = 0;
  FaultPath path;
  path.setup = [&] {
    evtsetkvxmsg(catalog_.c_str());
    msgn(6058);   // the report's own text is read before anything fails
  };
  path.run = [&] {
    for (int i = 0; i < kPairCount; ++i) results[i] = openAndConvert(kPairs[i], &got[i]);
  };
  path.check = [&](const FaultRun &r) {
    bool anyFailed = false;
    for (int i = 0; i < kPairCount; ++i) {
      SCOPED_TRACE(std::string(kPairs[i].from) + " to " + kPairs[i].to);
      if (results[i] == 0) {
        EXPECT_EQ(got[i], kPairs[i].out);
      } else {
        anyFailed = true;
      }
    }
    if (!anyFailed) return;
    ++failed;
    EXPECT_TRUE(r.hit);
    EXPECT_NE(r.out.find(noMemory_), std::string::npos) << r.out;
    // Asked again with memory to spare, every set-up works. A map whose
    // index could not be read at all stays unused, and says so.
    bool mapDropped = r.out.find(map_ + " is corrupt") != std::string::npos ||
                      r.out.find("no memory for the index") != std::string::npos;
    for (int i = 0; i < kPairCount; ++i) {
      SCOPED_TRACE(std::string("again: ") + kPairs[i].from + " to " + kPairs[i].to);
      std::string again;
      int result = openAndConvert(kPairs[i], &again);
      if (mapDropped) continue;
      EXPECT_EQ(result, 0);
      if (result == 0) {
        EXPECT_EQ(again, kPairs[i].out);
      }
    }
  };
  rig.sweep(path);
  EXPECT_GT(failed, 0);
}

// The no-conversion report names the pair and the map in the order they are
// given: from, to, map file.
TEST_F(ConversionSweep, NoConversionReportNamesThePairThenTheMap) {
  FakeSys fake;
  fake.captureStdout();
  resetProcessState();
  evtsetkvxmsg(catalog_.c_str());
  Conversion *h = nullptr;
  EXPECT_EQ(ccOpenConversion("ISO8859-1", "ISO8859-2", 0, &h), 1);
  EXPECT_NE(fake.stdoutText.find("from ISO8859-1 to ISO8859-2 in the conversion map " + map_), std::string::npos)
      << fake.stdoutText;
}

}  // namespace
}  // namespace kvx::test
