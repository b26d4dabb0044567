// Allocation failures on the message paths: a literal message with the rings
// recording, catalog messages with the catalog closed and open, and the close
// that gives the catalog's memory back. Every run must still output the
// message, report what the library reports, and leak nothing.
#include <gtest/gtest.h>

#include <string>

#include "catalog/catalog_state.h"
#include "msg/context.h"
#include "integration/fault_rig.h"
#include "kvxlog.h"

namespace kvx::test {
namespace {

int say6063() { return msgn(6063, "A", "B", "C"); }

// The rings record when a display that keeps history is attached; their
// cursors are set by the first catalog open, or here.
void recordRecent() {
  MsgContext *ctx = msgContext();
  ASSERT_NE(ctx, nullptr);
  ctx->display->history1 = 1;
  if (!ctx->numberCursor) {
    ctx->numberCursor = ctx->numberRing;
    ctx->textCursor = ctx->textRing;
  }
}

int ringSlot(const MsgContext *ctx) { return static_cast<int>(ctx->textCursor - ctx->textRing); }

TEST(MsgSweep, LiteralMessageStillWrittenAndRingSlotLeftNull) {
  FaultRig rig;
  int cursorBefore = -1, nullSlots = 0;
  FaultPath path;
  path.setup = [&] {
    evtlevel("full");  // so the message is reported, and the event source set up on the way
    recordRecent();
    cursorBefore = ringSlot(msgContext());
  };
  path.run = [] { msgd("%Lsweep literal %i", 7); };
  path.check = [&](const FaultRun &r) {
    EXPECT_EQ(r.out.substr(0, 16), "sweep literal 7\n");
    const MsgContext *ctx = msgContext();
    char *slot = ctx->textRing[cursorBefore];
    if (slot) {
      EXPECT_STREQ(slot, "sweep literal 7");
      EXPECT_EQ(ringSlot(ctx), (cursorBefore + 1) % kRingSize);
    } else {
      // A copy that could not be made leaves a null slot and the cursor in place.
      EXPECT_TRUE(r.hit);
      EXPECT_EQ(ringSlot(ctx), cursorBefore);
      ++nullSlots;
    }
  };
  rig.sweep(path);
  EXPECT_GT(nullSlots, 0);
}

class CatalogSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    catalog_ = builtCatalog();
    if (catalog_.empty()) GTEST_SKIP() << "no catalog in this build tree";
    // The texts as the catalog gives them with nothing failing.
    resetProcessState();
    useCatalog();
    char buf[512];
    msgp(0, 6063, buf, "A", "B", "C");
    message_ = std::string(buf) + "\n";
    msgp(0, 1450, buf);
    poolReport_ = buf;
    resetProcessState();
  }
  void useCatalog() const { evtsetkvxmsg(catalog_.c_str()); }
  std::string catalog_;
  std::string message_;     // 6063 with A, B and C, as a console line
  std::string poolReport_;  // 1450
};

// The first catalog message of the process opens the catalog: the locator,
// the install directory, the catalog name from the context pool, the cache.
TEST_F(CatalogSweep, FirstMessageOpensTheCatalogThroughEveryFault) {
  FaultRig rig;
  FaultPath path;
  path.setup = [&] { useCatalog(); };
  path.run = [] { say6063(); };
  path.check = [&](const FaultRun &r) {
    EXPECT_NE(r.out.find(message_), std::string::npos) << r.out;
    // The next message of the same process is whole again.
    rig.fake.stdoutText.clear();
    say6063();
    EXPECT_EQ(rig.fake.stdoutText, message_);
  };
  auto runs = rig.sweep(path);
  EXPECT_TRUE(anyOutput(runs, poolReport_));
}

// With the catalog open a new message costs one cache entry (the first one
// a block for the entries): when it cannot be had the message is still
// output and the cache is left as it was, so the next request reads the file
// again.
TEST_F(CatalogSweep, OpenCatalogLeavesTheCacheUnchangedOnFailure) {
  FaultRig rig;
  static int reads;
  reads = 0;
  rig.fake.api.read = [](int fd, void *b, uint32_t n) -> int32_t {
    ++reads;
    return osPlatform().read(fd, b, n);
  };
  rig.fake.api.readAt = [](int fd, void *b, uint32_t n, int64_t offset) -> int32_t {
    ++reads;
    return osPlatform().readAt(fd, b, n, offset);
  };
  rig.fake.install();
  int uncached = 0;
  FaultPath path;
  path.setup = [&] {
    useCatalog();
    char text[512];
    msgp(0, 140, text);  // opens the catalog; 140 is never cached, so the cache stays empty
  };
  path.run = [] { say6063(); };
  path.check = [&](const FaultRun &r) {
    EXPECT_EQ(r.out, message_);
    rig.fake.stdoutText.clear();
    reads = 0;
    uint32_t records = g_catalog.recordReads;
    say6063();
    EXPECT_EQ(rig.fake.stdoutText, message_);
    if (reads > 0 || g_catalog.recordReads != records) {  // from the file, or its copy in memory
      EXPECT_TRUE(r.hit);
      ++uncached;
    }
  };
  rig.sweep(path);
  EXPECT_GT(uncached, 0);
}

// msgClose gives back what the catalog took: the context pool, the cache and
// the recent texts. Whatever fails on the way, two messages and two closes
// leave no more blocks out than there were before them.
TEST_F(CatalogSweep, CloseGivesBackWhatTheCatalogTook) {
  FaultRig rig;
  size_t before = 0;
  FaultPath path;
  path.setup = [&] {
    useCatalog();
    recordRecent();
    say6063();  // what the process keeps is made here: install directory, event source
    msgClose();
    before = rig.liveBlocks();
  };
  path.run = [] {
    say6063();
    msgn(1450);
    msgClose();
    msgClose();
  };
  path.check = [&](const FaultRun &r) {
    EXPECT_NE(r.out.find(message_), std::string::npos) << r.out;
    const MsgContext *ctx = msgContext();
    EXPECT_EQ(g_catalog.fd, -1);
    EXPECT_EQ(g_catalog.name, nullptr);
    for (char *t : ctx->textRing) EXPECT_EQ(t, nullptr);
    EXPECT_LE(rig.liveBlocks(), before);
    // and the catalog opens again
    rig.fake.stdoutText.clear();
    say6063();
    EXPECT_EQ(rig.fake.stdoutText, message_);
  };
  rig.sweep(path);
}

}  // namespace
}  // namespace kvx::test
