// The asynchronous mode through the exports: console lines reach the stream
// in place once each, whole and in each thread's order, after a flush, with
// a full queue (waiting: none lost; dropping: the count is the loss), around
// fork() and at exit. The stream is the test's own, so a test can hold the
// writer back.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <regex>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "async/async.h"
#include "evt/evt.h"
#include "fs/console.h"
#include "kvxlog.h"
#include "os/os.h"
#include "support/test_env.h"

using namespace kvx;

namespace {

// What the writer wrote, and a gate that holds it back while closed.
struct Sink {
  std::mutex m;
  std::condition_variable cv;
  std::string text;
  bool open = true;
  int writes = 0;
};
Sink *g_sink = nullptr;

int32_t sinkWrite(const void *p, uint32_t n) {
  std::unique_lock<std::mutex> lock(g_sink->m);
  g_sink->cv.wait(lock, [] { return g_sink->open; });
  g_sink->text.append(static_cast<const char *>(p), n);
  ++g_sink->writes;
  return static_cast<int32_t>(n);
}
int sinkType() { return kStdoutDisk; }
constexpr ConsoleStream kSinkStream = {sinkType, sinkWrite, nullptr};

class Async : public ::testing::Test {
 protected:
  void SetUp() override {
    g_sink = &sink_;
    old_ = fsSetConsole(&kSinkStream);
    ASSERT_EQ(msgAsync("thread"), 0);
  }
  void TearDown() override {
    gate(true);
    EXPECT_EQ(msgAsync("off"), 0);
    g_async.drop = false;
    g_async.queueBytes = uint64_t{4} << 20;
    fsSetConsole(old_);
    g_sink = nullptr;
  }
  void gate(bool open) {
    {
      std::lock_guard<std::mutex> lock(sink_.m);
      sink_.open = open;
    }
    sink_.cv.notify_all();
  }
  std::string text() {
    std::lock_guard<std::mutex> lock(sink_.m);
    return sink_.text;
  }
  Sink sink_;
  const ConsoleStream *old_ = nullptr;
};

// Every "T I" line of threads x lines is there once, each thread's in order;
// returns what is wrong, or "".
std::string checkLines(const std::string &text, int threads, int lines, int *lost = nullptr) {
  std::vector<int> next(threads, 0);
  int seen = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) return "a line without its end: " + text.substr(at);
    int t = -1, i = -1;
    if (std::sscanf(text.c_str() + at, "t%d i%d", &t, &i) != 2 || t < 0 || t >= threads)
      return "a line not written: " + text.substr(at, end - at);
    if (i < next[t] || (!lost && i != next[t]))
      return "thread " + std::to_string(t) + " line " + std::to_string(i) + " after " + std::to_string(next[t]);
    next[t] = i + 1;
    ++seen;
    at = end + 1;
  }
  if (lost) *lost = threads * lines - seen;
  else if (seen != threads * lines) return std::to_string(seen) + " lines of " + std::to_string(threads * lines);
  return "";
}

void logFrom(int threads, int lines) {
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([t, lines] {
      for (int i = 0; i < lines; ++i) msgd("t%i i%i", t, i);
    });
  for (std::thread &th : pool) th.join();
}

TEST_F(Async, EveryLineOnceAndInOrderAfterAFlush) {
  logFrom(4, 2000);
  msgFlush();
  EXPECT_EQ(checkLines(text(), 4, 2000), "");
}

TEST_F(Async, MsgdReturnsBeforeTheLineIsWrittenAndTheFlushWaitsForIt) {
  gate(false);
  EXPECT_EQ(msgd("t%i i%i", 0, 0), 0);  // the writer is held back, the caller is not
  EXPECT_EQ(text(), "");
  std::thread opener([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gate(true);
  });
  msgFlush();
  EXPECT_EQ(text(), "t0 i0\n");
  opener.join();
}

TEST_F(Async, AFullQueueMakesTheCallerWaitAndLosesNothing) {
  ASSERT_EQ(msgAsync("off"), 0);
  g_async.queueBytes = 64 * 1024;  // about 4,000 short lines
  ASSERT_EQ(msgAsync("thread"), 0);
  gate(false);
  std::thread opener([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gate(true);
  });
  logFrom(4, 5000);
  msgFlush();
  opener.join();
  EXPECT_EQ(checkLines(text(), 4, 5000), "");
}

TEST_F(Async, DroppingCountsExactlyTheLinesLost) {
  ASSERT_EQ(msgAsync("off"), 0);
  g_async.queueBytes = 64 * 1024;
  g_async.drop = true;
  ASSERT_EQ(msgAsync("thread"), 0);
  uint64_t before = g_async.ring->dropped.load();
  gate(false);
  logFrom(4, 5000);
  gate(true);
  msgFlush();
  int lost = 0;
  EXPECT_EQ(checkLines(text(), 4, 5000, &lost), "");
  EXPECT_GT(lost, 0);
  EXPECT_EQ(static_cast<uint64_t>(lost), g_async.ring->dropped.load() - before);
  EXPECT_EQ(g_async.toldDropped, g_async.ring->dropped.load());  // said at the flush
}

// Events go through the queue too, behind the lines queued before them: with
// the writer held back, the event file stays empty; after the flush it holds
// every event once, in each thread's order.
TEST_F(Async, EventsAreQueuedWithTheirLines) {
  namespace fs = std::filesystem;
  fs::path events = fs::temp_directory_path() / ("kvx-async-events-" + std::to_string(osGetPid()) + ".log");
  fs::remove(events);
  {
    test::EnvVar log("KVX_EVENTLOG", ("file:" + events.string()).c_str());
    evtConfigChanged();
    evtlevel("full");
    gate(false);
    msgd("t%i i%i", 0, 0);
    EXPECT_EQ(test::readAll(events), "");  // behind its line, which the writer holds
    gate(true);
    logFrom(4, 500);
    msgFlush();
    evtlevel("normal");
  }
  evtConfigChanged();
  std::string text, all = test::readAll(events);
  bool first = true;  // the held line's event
  std::regex line("t([0-9]+) i([0-9]+)");
  for (std::sregex_iterator m(all.begin(), all.end(), line), end; m != end; ++m) {
    int t = std::stoi((*m)[1]), i = std::stoi((*m)[2]);
    if (std::exchange(first, false)) continue;
    text += "t" + std::to_string(t) + " i" + std::to_string(i) + "\n";
  }
  EXPECT_EQ(checkLines(text, 4, 500), "") << all.substr(0, 600);
  fs::remove(events);
}

TEST_F(Async, SwitchingTheModeOffWritesWhatWasQueued) {
  logFrom(2, 500);
  ASSERT_EQ(msgAsync("off"), 0);
  EXPECT_EQ(checkLines(text(), 2, 500), "");
  EXPECT_EQ(msgAsync("sideways"), -1);
  EXPECT_FALSE(asyncOn());
}

#ifndef _WIN32
// The child of a fork writes only its own lines, the parent's all of its.
TEST_F(Async, ForkFlushesTheParentAndGivesTheChildAnEmptyQueue) {
#ifdef KVX_UNDER_TSAN
  GTEST_SKIP() << "the race detector cannot start a thread in the child of a threaded process";
#endif
  for (int i = 0; i < 100; ++i) msgd("t%i i%i", 0, i);
  char path[] = "/tmp/kvx-async-fork-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  pid_t pid = fork();
  if (pid == 0) {
    fsSetConsole(nullptr);  // standard output, to the file
    dup2(fd, 1);
    for (int i = 0; i < 100; ++i) msgd("t%i i%i", 1, i);
    exit(0);  // the exit writes what is queued
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int i = 100; i < 200; ++i) msgd("t%i i%i", 0, i);
  msgFlush();
  EXPECT_EQ(checkLines(text(), 1, 200), "");  // the parent's, before and after
  std::string child(4096, '\0');
  ssize_t n = pread(fd, child.data(), child.size(), 0);
  child.resize(n > 0 ? static_cast<size_t>(n) : 0);
  close(fd);
  unlink(path);
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += "t1 i" + std::to_string(i) + "\n";
  EXPECT_EQ(child, expected);
}

// A writer far behind its callers: each write waits 5 ms.
int32_t slowWrite(const void *p, uint32_t n) {
  usleep(5000);
  return static_cast<int32_t>(write(1, p, n));
}
constexpr ConsoleStream kSlowStream = {sinkType, slowWrite, nullptr};

// A fatal signal writes what is queued before the process dies of it, with
// the writer far behind when the signal comes.
TEST_F(Async, AFatalSignalWritesWhatIsQueued) {
#ifdef KVX_UNDER_TSAN
  GTEST_SKIP() << "the race detector cannot start a thread in the child of a threaded process";
#endif
  for (void (*die)() : {+[] { std::abort(); }, +[] { raise(SIGSEGV); }}) {
    char path[] = "/tmp/kvx-async-fatal-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    pid_t pid = fork();
    if (pid == 0) {
      fsSetConsole(&kSlowStream);
      dup2(fd, 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);  // the report of a sanitizer that catches the signal
      for (int i = 0; i < 1000; ++i) msgd("t%i i%i", 0, i);
      die();
      _exit(0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string text(64 * 1024, '\0');
    ssize_t n = pread(fd, text.data(), text.size(), 0);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    close(fd);
    unlink(path);
    EXPECT_EQ(checkLines(text, 1, 1000), "");
  }
}
#endif

}  // namespace
