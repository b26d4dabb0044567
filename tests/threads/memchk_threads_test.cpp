// The memory checker and the pools stay whole when the host makes the
// library allocate and free from many threads at once: catalog messages fill
// the cache and msgClose gives it back, all while every block is guarded.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kvxlog.h"
#include "mem/memchk.h"
#include "mem/memchk_internal.h"
#include "support/fake_sys.h"
#include "support/test_env.h"

namespace kvx::test {
namespace {

std::string g_logDir;

TEST(ThreadsMemchk, GuardedBlocksFromManyThreadsStayWhole) {
  constexpr int kThreads = 8, kIterations = 300;
  resetProcessState();
  g_logDir = tempDir();
  FakeSys fake;
  fake.captureStdout();   // the writer runs under the process lock
  fake.api.openLog = [](const char *name, int append) -> FILE * {
    return std::fopen((g_logDir + "/" + name).c_str(), append ? "a" : "w");
  };
  fake.install();
  char expected[512];
  msgp(0, 5194, expected, "X");
  msgClose();
  ASSERT_EQ(memchkStart(2, 0, nullptr), 1);

  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong, &expected] {
      char out[512];
      for (int i = 0; i < kIterations; ++i) {
        msgp(0, 5194, out, "X");   // opens the catalog and fills its cache when it was closed
        if (std::strcmp(out, expected) != 0) ++wrong[t];
        if (i % 50 == t) msgClose();   // gives the cache and the context pool back
      }
    });
  }
  for (std::thread &th : threads) th.join();
  msgClose();
  bool stomped = memchk::g_state.stompSeen;
  memchkStop(__FILE__, __LINE__);

  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  EXPECT_FALSE(stomped);
  std::string log = readAll(g_logDir + "/memchk" + std::to_string(osGetPid()) + ".log");
  EXPECT_NE(log.find("No memory stomps detected."), std::string::npos) << log;
  EXPECT_EQ(log.find("Memory stomp detected"), std::string::npos) << log;
  EXPECT_EQ(fake.stdoutText.find("Memory Checker"), std::string::npos) << fake.stdoutText;
  memchkResetForTests();
  resetProcessState();
}

}  // namespace
}  // namespace kvx::test
