// A signal handler that calls an export lands wherever the interrupted
// thread is, inside an export's lock and release included; it must re-enter
// the lock as its own thread's, never wait for itself, while other threads
// go on logging.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "kvxlog.h"
#include "support/fake_sys.h"

namespace kvx::test {
namespace {

std::atomic<long> g_lines{0};
std::atomic<long> g_handled{0};
std::atomic<bool> g_stop{false};

int32_t countingWriter(const void *, uint32_t) {
  g_lines.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

void handler(int) {
  int saved = errno;  // as any handler that calls what may set errno
  msgd("from the handler %i", 1);
  errno = saved;
  g_handled.fetch_add(1, std::memory_order_relaxed);
}

TEST(Signals, AHandlerThatLogsWhileThreadsLogNeverDeadlocks) {
  resetProcessState();
  FakeSys fake;
  fake.api.stdoutWrite = countingWriter;
  fake.install();
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  struct sigaction old;
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);

  // A deadlock would hang the suite: a watchdog fails it plainly instead.
  std::thread watchdog([] {
    for (int i = 0; i < 600 && !g_stop.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!g_stop.load()) {
      std::fprintf(stderr, "deadlock: a handler's export never returned\n");
      std::abort();
    }
  });
  std::atomic<bool> done{false};
  std::vector<std::thread> loggers;
  std::vector<pthread_t> ids(4);
  std::atomic<int> ready{0};
  for (int t = 0; t < 4; ++t)
    loggers.emplace_back([&, t] {
      ids[t] = pthread_self();
      ready.fetch_add(1);
      while (!done.load(std::memory_order_relaxed)) msgd("thread %i", t);
    });
  while (ready.load() < 4) std::this_thread::yield();
  for (int i = 0; i < 4000; ++i) {
    pthread_kill(ids[i % 4], SIGUSR1);
    if (i % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  done.store(true);
  for (auto &t : loggers) t.join();
  g_stop.store(true);
  watchdog.join();
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_GT(g_handled.load(), 0);
  EXPECT_GT(g_lines.load(), g_handled.load());
  // The lock is free afterwards: this thread takes it at once.
  EXPECT_EQ(msgd("after %i", 2), 0);
  resetProcessState();
}

}  // namespace
}  // namespace kvx::test
#endif
