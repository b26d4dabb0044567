// Start-up, the registry and the create-with-hooks operation: what the
// message context holds after load, how records are linked and found, and
// what every message operation does when start-up had no memory.
#include <gtest/gtest.h>

#include <cstring>

#include "catalog/catalog_state.h"
#include "core/core.h"
#include "msg/context.h"
#include "evt/evt.h"
#include "kvxlog.h"
#include "msg/route.h"
#include "support/fake_sys.h"

using namespace kvx;
using namespace kvx::test;

namespace {

// Contexts, registry lists and the catalog state are process-wide, so the fixture resets them on
// both sides of each test: no test starts from another's records or hooks, nor leaves its own
// behind.
class Core : public ::testing::Test {
 protected:
  void SetUp() override { resetProcessState(); }
  void TearDown() override { resetProcessState(); }
};

// The payload lies directly behind its record, so one record back from the payload is its header.
// This holds only for pointers the registry handed out, such as a context or a registryCreate
// result.
RegistryRecord *recordOf(void *payload) { return static_cast<RegistryRecord *>(payload) - 1; }

// The slots have different signatures, so both sides are cast to one function pointer type before
// comparing. The cast pointers are never called.
template <typename A, typename B>
bool same(A a, B b) {
  return reinterpret_cast<void (*)()>(a) == reinterpret_cast<void (*)()>(b);
}

TEST_F(Core, ContextAfterStartup) {
  MsgContext *c = msgContext();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c, msgContext());  // the same record on every find
  EXPECT_TRUE(same(c->slots.writer, msgDefaultWriter));
  EXPECT_TRUE(same(c->slots.intercept, msgDefaultIntercept));
  EXPECT_TRUE(same(c->slots.expander, msgDefaultExpander));
  EXPECT_TRUE(same(c->slots.slot5, stubStop));
  EXPECT_TRUE(same(c->slots.hook, evtHook));
  // No-op defaults, never null.
  EXPECT_TRUE(c->slots.slot3 && c->slots.displayWriter && c->slots.fatal && c->slots.secondary);
  EXPECT_EQ(c->display, &g_msg.display);
  EXPECT_EQ(g_catalog.fd, -1);
  // ORed, the three words give 0 only if each of them is 0.
  EXPECT_EQ(c->displayPresent | c->secondaryWord | c->hostWord, 0u);
  EXPECT_EQ(c->msgFunctionSink, nullptr);
  EXPECT_EQ(c->numberCursor, nullptr);
  EXPECT_EQ(c->textCursor, nullptr);
  EXPECT_EQ(c->routeDepth + g_catalog.depth + c->warningsOff + c->consoleStrip, 0);

  RegistryRecord *r = recordOf(c);
  EXPECT_EQ(r->payload, c);
  // -1 is the key registryFind looks for, so a record with another key is passed over.
  EXPECT_EQ(r->key, -1);
  EXPECT_EQ(r->owner, &g_msg.contextHead);
  // The record points back at the head variable it hangs from; being alone, it is its own
  // successor in both rings.
  EXPECT_EQ(r->next, r);
  EXPECT_EQ(r->procNext, r);
  EXPECT_EQ(r->userWord, 0u);
  EXPECT_EQ(r->cleanup, nullptr);

  EXPECT_EQ(g_sysGlobals->globalPool, kGlobalPool);
  EXPECT_EQ(g_sysGlobals->installDir, nullptr);
  EXPECT_EQ(g_sysGlobals->msgFilePath, nullptr);
  EXPECT_EQ(g_sysGlobals->writeErrorSeen, 0u);
}

TEST_F(Core, ResetGivesAFreshContext) {
  // The state dirtied here lies both in the context record and in the catalog's globals, so a
  // reset that merely made a new record would fail.
  msgContext()->routeDepth = 3;
  g_catalog.depth = 2;
  msgContext()->slots.hook = nullptr;
  coreResetForTests();
  EXPECT_EQ(msgContext()->routeDepth, 0);
  EXPECT_EQ(g_catalog.depth, 0);
  EXPECT_TRUE(same(msgContext()->slots.hook, evtHook));
}

size_t g_lastAllocSize;
void *sizeRecordingAlloc(size_t n) {
  g_lastAllocSize = n;
  return std::malloc(n);
}

TEST_F(Core, RegistryCreateRoundsAndLinks) {
  FakeSys fake;
  fake.api.alloc = sizeRecordingAlloc;
  fake.install();
  RegistryRecord *head = nullptr;
  const char tmpl[13] = "template!!!!";
  auto *a = static_cast<char *>(registryCreate(tmpl, &head, nullptr, 9, 13));
  ASSERT_NE(a, nullptr);
  // Header and payload share one allocation, and the payload size is rounded up: 13 bytes (12
  // characters and the NUL) become 16.
  EXPECT_EQ(g_lastAllocSize, sizeof(RegistryRecord) + 16);
  EXPECT_EQ(std::memcmp(a, tmpl, 13), 0);
  RegistryRecord *ra = recordOf(a);
  EXPECT_EQ(ra->userWord, 9u);
  EXPECT_EQ(ra->next, ra);
  EXPECT_EQ(head, ra);

  void *b = registryCreate(nullptr, &head, nullptr, 0, 8);
  void *c = registryCreate(nullptr, &head, nullptr, 0, 8);
  RegistryRecord *rb = recordOf(b), *rc = recordOf(c);
  EXPECT_EQ(head, rc);  // the newest is current
  // a -> b -> c -> a: each went in after the current record.
  EXPECT_EQ(ra->next, rb);
  EXPECT_EQ(rb->next, rc);
  EXPECT_EQ(rc->next, ra);
  EXPECT_EQ(ra->prev, rc);
  // The process list holds the context record too.
  EXPECT_EQ(g_msg.processRecords, rc);
  // Four records: a, b, c and the start-up context, which hangs from another head but shares the
  // process ring.
  int n = 0;
  RegistryRecord *p = rc;
  do {
    ++n;
    p = p->procNext;
  } while (p != rc);
  EXPECT_EQ(n, 4);

  // Find walks on from the current record to one with key -1 and makes it current.
  rc->key = 5;
  // The walk starts at c, whose key is now 5, and moves on to a, which still has -1.
  EXPECT_EQ(registryFind(&head), a);
  EXPECT_EQ(head, ra);
  // The keys are now 7, 7 and 5, so the search has to stop after one lap of the ring instead of
  // circling for ever.
  ra->key = rb->key = 7;
  EXPECT_EQ(registryFind(&head), nullptr);
  RegistryRecord *none = nullptr;
  EXPECT_EQ(registryFind(&none), nullptr);
}

void myHook(uint32_t, int, const char *) {}
void myFatal(int, int, int) {}

TEST_F(Core, CreateWithHooks) {
  DisplayCallbacks slots{};
  slots.hook = myHook;
  slots.fatal = myFatal;
  DisplayRecord display{};
  void *sink = nullptr;
  // Distinct numbers, so that two swapped words would show in the checks below.
  Attachment attach{&display, 1, &sink, 2, 3};
  ASSERT_EQ(msgCreateContext(&slots, &attach, 44), 0);
  MsgContext *c = msgContext();  // the new record is the one found
  EXPECT_TRUE(same(c->slots.hook, myHook));
  EXPECT_TRUE(same(c->slots.fatal, myFatal));
  EXPECT_TRUE(same(c->slots.writer, msgDefaultWriter));  // null entries keep the template's
  EXPECT_TRUE(same(c->slots.slot5, g_contextTemplate.slots.slot5));
  EXPECT_EQ(c->display, &display);
  EXPECT_EQ(c->displayPresent, 1u);
  EXPECT_EQ(c->msgFunctionSink, &sink);
  EXPECT_EQ(c->secondaryWord, 2u);
  EXPECT_EQ(c->hostWord, 3u);
  EXPECT_EQ(recordOf(c)->userWord, 44u);

  // Both arguments may be null: the template's slots stay, and the display is null rather than the
  // built-in one start-up sets.
  ASSERT_EQ(msgCreateContext(nullptr, nullptr, 0), 0);
  EXPECT_EQ(msgContext()->display, nullptr);
  EXPECT_TRUE(same(msgContext()->slots.hook, g_contextTemplate.slots.hook));

  FakeSys fake;
  fake.failAllocAt(1);
  // A failed create must leave the current context in place, with no partly built record found
  // instead.
  MsgContext *before = msgContext();
  EXPECT_EQ(msgCreateContext(&slots, nullptr, 0), -1);
  EXPECT_EQ(msgContext(), before);
}

TEST_F(Core, NoContextMeansEveryMessageOperationReturnsAtOnce) {
  {
    FakeSys fake;
    // Set before the reset, since the reset is what tries to create the context.
    fake.failAllocAt(1, true);
    coreResetForTests();
    fake.failAllocAt(0);
    fake.captureStdout();
    ASSERT_EQ(g_msg.contextHead, nullptr);
    char buf[512];
    // Filled with non-zero bytes, so the empty string below proves that msgb wrote the terminator
    // even without a context.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(msgb(buf, "text %s %B", "arg"), 0u);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(msgd("text"), 1);
    EXPECT_EQ(msgt("text %G"), 1);
    EXPECT_EQ(msgRoute(0x1000, "x", 0), 1);
    EXPECT_EQ(fake.stdoutText, "");
    EXPECT_EQ(g_diag.stubs.stops, 0);
  }
  // Runs after the fake's scope has closed, so start-up gets memory again and a context exists
  // once more.
  coreResetForTests();
  EXPECT_NE(msgContext(), nullptr);
}

}  // namespace
