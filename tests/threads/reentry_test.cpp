// The process lock is re-entrant: code the library calls while an export
// holds it (here the platform's standard-output writer) may call an export on
// the same thread and carries on as before, while other threads wait.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "kvxlog.h"
#include "support/fake_sys.h"

namespace kvx::test {
namespace {

std::string g_seenLast;   // what evtlastmsg answered from inside the writer
OsApi g_base;

int32_t writerThatCallsBack(const void *b, uint32_t n) {
  char last[512];
  evtlastmsg(last);       // an export, on the thread that holds the lock
  g_seenLast = last;
  return g_base.stdoutWrite(b, n);
}

TEST(Reentry, AnExportCalledFromInsideAnExportCarriesOn) {
  resetProcessState();
  FakeSys fake;
  fake.captureStdout();
  g_base = fake.api;
  fake.api.stdoutWrite = writerThatCallsBack;
  fake.install();
  evtsetlastmsg("before");
  EXPECT_EQ(msgd("first %i", 1), 0);
  EXPECT_EQ(g_seenLast, "before");      // the writer runs before the event-log hook
  // Another thread's export waits for the lock and then completes.
  std::thread other([] { evtsetlastmsg("from another thread"); });
  other.join();
  EXPECT_EQ(msgd("second %i", 2), 0);
  EXPECT_EQ(g_seenLast, "from another thread");
  EXPECT_EQ(fake.stdoutText, "first 1\nsecond 2\n");
  resetProcessState();
}

}  // namespace
}  // namespace kvx::test
