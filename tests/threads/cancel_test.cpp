// Logging threads cancelled while they log, deferred and asynchronously: the
// process keeps running, the lock and the console queue are free, and later
// messages are written. Windows has no cancellation of a thread to survive.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "kvxlog.h"

namespace {

constexpr int kRuns = 20;
constexpr int kLoggers = 4;

std::atomic<int> g_started{0};
thread_local char g_text[512];  // off the stack: a cancellation unwinds the loggers from inside msgb

// Only C calls in the loop: an asynchronous cancellation may land anywhere in
// it, outside the exports as well as inside them.
template <int Type>
void *logForever(void *) {
  pthread_setcanceltype(Type, nullptr);
  g_started.fetch_add(1);
  for (int i = 0;; ++i) {
    msgd("cancelled logger line %i", i);
    msgt("cancelled logger unrecorded %i", i);
    msgn(5194, "X");
    msgnb(5194, "cancelled logger base %s", "X");
    msgb(g_text, "cancelled logger %n, line %i", 1, i);  // %n takes the lock inside msgb
  }
  return nullptr;
}

std::string readAll(const char *path) {
  std::string text;
  if (FILE *f = std::fopen(path, "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

template <int Type>
void cancelLoggersAndLogAfter() {
  char path[] = "/tmp/kvx-cancel.XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::fflush(stdout);
  int saved = dup(1);
  ASSERT_EQ(dup2(fd, 1), 1);
  close(fd);
  for (int run = 0; run < kRuns; ++run) {
    g_started = 0;
    pthread_t loggers[kLoggers];
    for (pthread_t &t : loggers) ASSERT_EQ(pthread_create(&t, nullptr, logForever<Type>, nullptr), 0);
    while (g_started.load() < kLoggers) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(2 + run % 5));
    for (pthread_t &t : loggers) pthread_cancel(t);
    for (pthread_t &t : loggers) {
      void *result = nullptr;
      ASSERT_EQ(pthread_join(t, &result), 0);
      EXPECT_EQ(result, PTHREAD_CANCELED) << "run " << run;
    }
    msgd("after run %i", run);
  }
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string out = readAll(path);
  std::remove(path);
  for (int run = 0; run < kRuns; ++run)
    EXPECT_NE(out.find("after run " + std::to_string(run) + "\n"), std::string::npos) << "run " << run;
  EXPECT_NE(out.find("cancelled logger line"), std::string::npos);
}

TEST(Cancel, DeferredCancellationOfLoggingThreadsLeavesTheProcessLogging) {
  cancelLoggersAndLogAfter<PTHREAD_CANCEL_DEFERRED>();
}

TEST(Cancel, AsynchronousCancellationOfLoggingThreadsLeavesTheProcessLogging) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer's runtime is not safe to cancel asynchronously: a cancellation
  // landing in an instrumented prologue or in the runtime's own handlers
  // breaks its bookkeeping (a CHECK of its own, a thread that leaves without
  // its cancelled result). The plain build of scripts/test's stage without
  // TLS and RELP runs it.
  GTEST_SKIP() << "asynchronous cancellation is not safe inside a sanitizer's runtime; the plain build runs it";
#endif
  cancelLoggersAndLogAfter<PTHREAD_CANCEL_ASYNCHRONOUS>();
}

}  // namespace
#endif
