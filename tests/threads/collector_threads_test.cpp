// Eight threads log to a tcp:// collector of the test's own while a child
// forked among them logs too: every event reaches the collector once, in an
// octet-counted frame, the parent's through its sender thread and the
// child's through one it starts for itself and drains at close. Run
// under ThreadSanitizer by scripts/test.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "evt/evt.h"
#include "evt/sink.h"
#include "kvxlog.h"
#include "os/os.h"
#include "support/loopback.h"
#include "support/test_env.h"

namespace kvx::test {
namespace {

constexpr int kThreads = 8, kEach = 500;

// Accepts connections and reads octet-counted frames until stopped; the texts by count.
class Receiver {
 public:
  Receiver() {
    listen_ = listenLoopback(&port_);
    thread_ = std::thread([this] { run(); });
  }
  ~Receiver() {
    stop_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    thread_.join();
    ::close(listen_);
  }
  int port() const { return port_; }
  // Waits until `n` frames arrived (10 s at most); the count of each text and whether every frame was whole.
  std::map<std::string, int> frames(size_t n, bool *whole) {
    for (int i = 0; i < 200 && got_.load() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard lock(mu_);
    *whole = whole_;
    return texts_;
  }

 private:
  void run() {
    std::vector<std::thread> readers;
    for (;;) {
      int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0 || stop_) break;
      readers.emplace_back([this, fd] { read(fd); });
    }
    for (std::thread &t : readers) t.join();
  }
  void read(int fd) {
    std::string in;
    char buf[4096];
    timeval wait{0, 200000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    for (;;) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n == 0 || (n < 0 && stop_)) break;
      if (n < 0) continue;
      in.append(buf, static_cast<size_t>(n));
      size_t space;
      while ((space = in.find(' ')) != std::string::npos) {
        size_t len = std::strtoul(in.c_str(), nullptr, 10);
        if (in.size() < space + 1 + len) break;
        std::string frame = in.substr(space + 1, len);
        in.erase(0, space + 1 + len);
        size_t text = frame.find("\xEF\xBB\xBF");
        std::lock_guard lock(mu_);
        if (frame.rfind("<", 0) != 0 || text == std::string::npos) whole_ = false;
        else ++texts_[frame.substr(text + 3)];
        got_.fetch_add(1);
      }
    }
    ::close(fd);
  }

  int listen_ = -1, port_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> got_{0};
  std::mutex mu_;
  std::map<std::string, int> texts_;
  bool whole_ = true;
  std::thread thread_;
};

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
// The sanitizers' runtimes are not fork-safe in a process of many threads:
// the race detector stops a child that starts a thread, and AddressSanitizer's
// allocator lock may be inherited held, so the child's sender would wait on it
// for ever. The plain build (scripts/test --valgrind) runs the child's half.
constexpr bool kChildMayStartThreads = false;
#else
constexpr bool kChildMayStartThreads = true;
#endif

void run(Receiver &receiver) {
  std::string url = "tcp://127.0.0.1:" + std::to_string(receiver.port());
  EnvVar log("KVX_EVENTLOG", url.c_str());
  evtConfigChanged();
  ASSERT_EQ(evtlevel("full"), 0);
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &done] {
      for (int i = 0; i < kEach; ++i) {
        msgd("thread %i event %i", t, i);
        done.fetch_add(1);
      }
    });
  while (done.load() < kThreads * kEach / 4) std::this_thread::yield();
  pid_t child = ::fork();
  if (child == 0) {
    if (!kChildMayStartThreads) _exit(0);
    msgd("the child's event");
    osLockProcess();
    evtSinkClose();  // drains the child's own queue, as its exit would
    _exit(0);
  }
  for (std::thread &t : threads) t.join();
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  bool whole = false;
  std::map<std::string, int> got = receiver.frames(kThreads * kEach + kChildMayStartThreads, &whole);
  EXPECT_TRUE(whole);
  EXPECT_EQ(got["the child's event"], kChildMayStartThreads ? 1 : 0);
  int missing = 0, twice = 0;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kEach; ++i) {
      int n = got["thread " + std::to_string(t) + " event " + std::to_string(i)];
      missing += n == 0;
      twice += n > 1;
    }
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(twice, 0);
  osLockProcess();
  evtSinkClose();
  osUnlockProcess();
}

TEST(CollectorThreads, EveryEventOnceFromEightThreadsAndAForkedChild) {
  Receiver receiver;
  ASSERT_GT(receiver.port(), 0);
  std::fflush(stdout);
  int out = ::dup(1), null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 1);  // the console lines are not what is looked at here
  run(receiver);
  ::dup2(out, 1);
  ::close(out);
  ::close(null);
  evtConfigChanged();  // the suite's own destination again
}

}  // namespace
}  // namespace kvx::test
#endif
