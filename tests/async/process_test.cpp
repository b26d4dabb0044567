// KVX_ASYNC=process: a host killed with kill -9 at a random point loses no
// line whose msgd had returned, and its writer process writes what was
// queued and exits. The host (host/seq_host.cpp) counts its returned calls
// in a mapped file; this test adopts the orphaned writer (a subreaper) to
// see it end. KVX_TEST_KILL_RUNS, KVX_TEST_KILL_LINES and KVX_TEST_KILL_MS
// (the latest kill after the first line, halved whenever a host finished
// first, so kills land mid-run) make the full-size run
// (scripts/async-kill: 20 runs of 1,000,000 lines killed mid-run).
#include <gtest/gtest.h>

#if !defined(_WIN32) && defined(KVX_SEQ_HOST)
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "async/async.h"
#include "fs/console.h"
#include "kvxlog.h"
#include "support/test_env.h"

namespace {

int setting(const char *name, int fallback) {
  const char *v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// Waits up to `ms` for a child to end; its pid, or 0.
pid_t reap(pid_t pid, int ms, int *status) {
  for (int waited = 0; waited < ms; ++waited) {
    pid_t r = waitpid(pid, status, WNOHANG);
    if (r != 0) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}

// What is wrong with the output of threads x (lines returned): each thread's
// returned lines there once, in order, whole; "" when all is well.
std::string check(const std::string &text, const std::vector<int64_t> &returned) {
  std::vector<int64_t> next(returned.size(), 0);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) return "a line without its end at byte " + std::to_string(at);
    // "seq T I", read in place: sscanf would measure the whole rest each time.
    const char *p = text.c_str() + at;
    char *after = nullptr;
    long t = -1;
    long long i = -1;
    if (text.compare(at, 4, "seq ") == 0) {
      t = std::strtol(p + 4, &after, 10);
      i = std::strtoll(after, &after, 10);
    }
    if (!after || after != text.c_str() + end || t < 0 || t >= long(returned.size()))
      return "not a line of the host: " + text.substr(at, std::min<size_t>(end - at, 80));
    if (i != next[t])
      return "thread " + std::to_string(t) + ": line " + std::to_string(i) + " after " + std::to_string(next[t]);
    ++next[t];
    at = end + 1;
  }
  for (size_t t = 0; t < returned.size(); ++t)
    if (next[t] < returned[t])
      return "thread " + std::to_string(t) + ": " + std::to_string(returned[t]) + " returned, " +
             std::to_string(next[t]) + " written";
  return "";
}

// The host's count of returned calls, per thread (zeroes before it wrote any).
std::vector<int64_t> returnedBy(const std::string &mark, int threads) {
  std::vector<int64_t> returned(threads, 0);
  int fd = open(mark.c_str(), O_RDONLY);
  if (fd < 0) return returned;
  if (pread(fd, returned.data(), sizeof(int64_t) * threads, 0) != ssize_t(sizeof(int64_t) * threads))
    returned.assign(threads, 0);
  close(fd);
  return returned;
}

int64_t returnedSoFar(const std::string &mark, int threads) {
  int64_t sum = 0;
  for (int64_t n : returnedBy(mark, threads)) sum += n;
  return sum;
}

TEST(ProcessMode, AHostKilledAnywhereLosesNoLineItHadQueued) {
  namespace fs = std::filesystem;
  const int runs = setting("KVX_TEST_KILL_RUNS", 20);
  const int lines = setting("KVX_TEST_KILL_LINES", 1000000);
  int latest = setting("KVX_TEST_KILL_MS", 200);
  const int threads = 2;
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  fs::path dir = fs::temp_directory_path() / ("kvx-kill-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::mt19937 random(std::random_device{}());
  kvx::test::EnvVar async("KVX_ASYNC", "process");
  kvx::test::EnvVar quiet("KVX_EVENTLOG", "none");
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::string out = (dir / "out").string(), mark = (dir / "mark").string();
    fs::remove(mark);
    pid_t host = fork();
    if (host == 0) {
      int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 1);
      dup2(err, 2);
      std::string n = std::to_string(lines), t = std::to_string(threads);
      execl(KVX_SEQ_HOST, KVX_SEQ_HOST, n.c_str(), t.c_str(), mark.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    ASSERT_GT(host, 0);
    // Killed once it has begun, at a random point of its next few hundred milliseconds.
    for (int waited = 0; waited < 10000 && returnedSoFar(mark, threads) == 0; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (latest * 1000u)));
    kill(host, SIGKILL);
    int status = 0;
    ASSERT_EQ(reap(host, 10000, &status), host);
    if (WIFEXITED(status) && latest > 1) {  // it was done before the kill: again, sooner
      latest /= 2;
      --run;
      continue;
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    // The writer, orphaned to this process, ends on its own.
    pid_t writer = reap(-1, 10000, &status);
    EXPECT_GT(writer, 0) << "the writer process did not end after its host was killed";
    std::vector<int64_t> returned = returnedBy(mark, threads);
    EXPECT_GT(returned[0] + returned[1], 0) << "killed before it logged";
    EXPECT_EQ(check(kvx::test::readAll(out), returned), "") << kvx::test::readAll(dir / "err");
  }
  fs::remove_all(dir);
}

// The writer process killed under its host: the host's next wait for room
// (or a flush) finds it gone and a writer thread takes the queue over.
TEST(ProcessMode, AWriterProcessThatDiesIsReplacedByAThread) {
  char path[] = "/tmp/kvx-async-writer-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::fflush(stdout);
  int saved = dup(1);
  dup2(fd, 1);
  const kvx::ConsoleStream *old = kvx::fsSetConsole(nullptr);
  uint64_t queue = kvx::g_async.queueBytes;
  kvx::g_async.queueBytes = 64 * 1024;
  ASSERT_EQ(msgAsync("process"), 0);
  for (int i = 0; i < 100; ++i) msgd("seq 0 %i", i);
  msgFlush();
  ASSERT_GT(kvx::g_async.helper, 0);
  kill(kvx::g_async.helper, SIGKILL);
  for (int i = 100; i < 20000; ++i) msgd("seq 0 %i", i);  // more than the queue holds
  msgFlush();
  EXPECT_LT(kvx::g_async.helper, 0);
  msgAsync("off");
  kvx::g_async.queueBytes = queue;
  kvx::fsSetConsole(old);
  dup2(saved, 1);
  close(saved);
  EXPECT_EQ(check(kvx::test::readAll(path), {20000}), "");
  close(fd);
  unlink(path);
}

}  // namespace
#endif
