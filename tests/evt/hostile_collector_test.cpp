// Collectors that misbehave, played by a server of the test's own on
// loopback: one that never reads, one that closes in the middle of a frame,
// one that answers garbage (to a TCP stream and to a TLS handshake). None
// crashes, hangs or stalls the caller; what is lost is counted.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "daemons.h"
#include "evt/evt.h"
#include "evt/remote.h"
#include "evt/sink.h"
#include "support/loopback.h"
#include "support/test_env.h"

namespace kvx::test {
namespace {

enum class Manner { NeverReads, ClosesMidFrame, AnswersGarbage };

// Accepts on loopback and treats each connection in one manner; counts the bytes it read.
class Hostile {
 public:
  explicit Hostile(Manner m) : manner_(m) {
    listen_ = listenLoopback(&port_);
    thread_ = std::thread([this] { serve(); });
  }
  ~Hostile() {
    stop_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    thread_.join();
    for (int fd : held_) ::close(fd);
    ::close(listen_);
  }
  std::string url(const char *scheme) const { return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_); }
  int connections() const { return connections_.load(); }
  size_t bytesRead() const { return read_.load(); }

 private:
  void serve() {
    for (;;) {
      int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0 || stop_) break;
      ++connections_;
      char buf[4096];
      switch (manner_) {
        case Manner::NeverReads: held_.push_back(fd); continue;
        case Manner::ClosesMidFrame: {
          ssize_t n = ::recv(fd, buf, 10, 0);
          if (n > 0) read_ += static_cast<size_t>(n);
          break;
        }
        case Manner::AnswersGarbage: {
          timeval wait{0, 100000};
          ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
          for (int i = 0; i < 20 && !stop_; ++i) {
            (void)!::send(fd, "\x16\x03\x01garbage\r\n\xff\xfe", 13, MSG_NOSIGNAL);
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n == 0) break;
            if (n > 0) read_ += static_cast<size_t>(n);
          }
          break;
        }
      }
      ::close(fd);
    }
  }
  Manner manner_;
  int listen_ = -1, port_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<size_t> read_{0};
  std::vector<int> held_;
  std::thread thread_;
};

EvtStatus send(const std::string &text) {
  const char *strings[] = {text.c_str()};
  return evtWrite({.type = 4, .id = 1000, .source = "KAVEX", .count = 1, .strings = strings});
}

// Sends `n` events of about `size` bytes; the caller's time for them.
std::chrono::milliseconds sendMany(int n, size_t size) {
  std::string text(size, 'x');
  auto began = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) EXPECT_FALSE(send(std::to_string(i) + text).failed);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
}

struct Destination {
  EnvVar log;
  EnvVar queue{"KVX_REMOTE_QUEUE", "65536"};
  EnvVar drain{"KVX_REMOTE_DRAIN_MS", "300"};
  explicit Destination(const std::string &url) : log("KVX_EVENTLOG", url.c_str()) { evtConfigChanged(); }
  ~Destination() {
    evtSinkClose();
    evtConfigChanged();
  }
};

// The caller's events never wait on a collector that takes nothing: the
// queue fills, the rest is counted, close gives up after its time.
TEST(HostileCollector, NeverReadsStallsNeitherTheCallerNorClose) {
  Hostile server(Manner::NeverReads);
  Destination s(server.url("tcp"));
  // 80 MB: more than the kernel buffers of both ends take, so some must wait in the queue.
  EXPECT_LT(sendMany(20000, 4000), std::chrono::seconds(30));  // a hang, not a speed
  EXPECT_GT(evtRemoteCounts().lost, 0u);
  testing::internal::CaptureStderr();
  auto began = std::chrono::steady_clock::now();
  evtSinkClose();
  auto took = std::chrono::steady_clock::now() - began;
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_NE(said.find("events were not sent to " + server.url("tcp") + " in the 300 ms given at close"),
            std::string::npos)
      << said;
}

// A collector that closes each connection after ten bytes is reconnected
// to again and again; the frames it cut count as lost.
TEST(HostileCollector, ClosesMidFrameIsReconnectedAndCounted) {
  Hostile server(Manner::ClosesMidFrame);
  Destination s(server.url("tcp"));
  testing::internal::CaptureStderr();
  for (int round = 0; round < 5; ++round) {
    sendMany(50, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  send("last");
  evtSinkClose();
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_GE(server.connections(), 2);
  EXPECT_NE(said.find("cannot be reached"), std::string::npos) << said;
  EXPECT_NE(said.find(" lost while it could not be"), std::string::npos) << said;
}

// Garbage from the collector is read and dropped on a TCP stream; to a TLS
// handshake it is a failure said with its reason, and nothing hangs.
TEST(HostileCollector, AnswersGarbage) {
  {
    Hostile server(Manner::AnswersGarbage);
    Destination s(server.url("tcp"));
    sendMany(20, 50);
    EXPECT_TRUE(eventually([&] { return server.bytesRead() > 0; }));
  }
  if (!KVX_HAVE_TLS) return;
  Hostile server(Manner::AnswersGarbage);
  Destination s(server.url("tls"));
  testing::internal::CaptureStderr();
  sendMany(3, 50);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  sendMany(1, 50);
  auto began = std::chrono::steady_clock::now();
  evtSinkClose();
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(8));
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("cannot be reached (TLS with 127.0.0.1"), std::string::npos) << said;
  EXPECT_NE(said.find("4 events were not sent"), std::string::npos) << said;
}

}  // namespace
}  // namespace kvx::test
#endif
