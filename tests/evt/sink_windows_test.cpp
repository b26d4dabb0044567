// The sinks Windows gains, through the real Windows table: RFC 5424 over
// UDP and over TCP to a receiver of the test's own, and the event file followed to a new
// file when a rotation renames it (the clock alone is the test's, so the
// second that asks the path again comes at once).
#ifdef _WIN32
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <filesystem>
#include <string>
#include <vector>

#include "evt/evt.h"
#include "evt/sink.h"
#include "support/fake_sys.h"
#include "support/test_env.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;

EvtStatus writeOne(const char *text) {
  const char *strings[] = {text};
  return evtWrite({.type = 2, .id = 7, .source = "KAVEX", .count = 1, .strings = strings});
}

TEST(WinSinks, Rfc5424GoesOverUdp) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  SOCKET r = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(r, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  int len = sizeof addr;
  ASSERT_EQ(getsockname(r, reinterpret_cast<sockaddr *>(&addr), &len), 0);
  DWORD wait = 5000;
  setsockopt(r, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&wait), sizeof wait);
  const std::string where = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  EnvVar log("KVX_EVENTLOG", "syslog"), format("KVX_SYSLOG_FORMAT", "rfc5424"),
      sock("KVX_SYSLOG_SOCKET", where.c_str());
  resetProcessState();
  EXPECT_FALSE(writeOne("over the wire").failed);
  char got[2048];
  int n = recv(r, got, sizeof got, 0);
  ASSERT_GT(n, 0);
  std::string line(got, static_cast<size_t>(n));
  EXPECT_EQ(line.rfind("<12>1 ", 0), 0u) << line;
  EXPECT_NE(line.find(" KAVEX "), std::string::npos) << line;
  EXPECT_NE(line.find("over the wire"), std::string::npos) << line;
  evtSinkClose();
  closesocket(r);
}

// tcp:// through Winsock: octet-counted RFC 5424 frames, sent by the
// library's sender thread and drained at close, to a listener of the test's own.
TEST(WinSinks, Rfc5424GoesOverTcpOctetCounted) {
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  SOCKET l = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(l, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(l, 1), 0);
  int len = sizeof addr;
  ASSERT_EQ(getsockname(l, reinterpret_cast<sockaddr *>(&addr), &len), 0);
  const std::string where = "tcp://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  EnvVar log("KVX_EVENTLOG", where.c_str());
  resetProcessState();
  EXPECT_FALSE(writeOne("first over tcp").failed);
  EXPECT_FALSE(writeOne("second over tcp").failed);
  SOCKET c = accept(l, nullptr, nullptr);
  ASSERT_NE(c, INVALID_SOCKET);
  evtSinkClose();  // drains, then closes: the stream ends
  std::string in;
  char got[2048];
  for (int n; (n = recv(c, got, sizeof got, 0)) > 0;) in.append(got, static_cast<size_t>(n));
  std::vector<std::string> frames;
  for (size_t at = 0; at < in.size();) {
    size_t space = in.find(' ', at);
    ASSERT_NE(space, std::string::npos) << in;
    size_t n = std::stoul(in.substr(at, space - at));
    frames.push_back(in.substr(space + 1, n));
    at = space + 1 + n;
  }
  ASSERT_EQ(frames.size(), 2u) << in;
  EXPECT_EQ(frames[0].rfind("<12>1 ", 0), 0u) << frames[0];
  EXPECT_NE(frames[0].find("first over tcp"), std::string::npos) << frames[0];
  EXPECT_NE(frames[1].find("second over tcp"), std::string::npos) << frames[1];
  closesocket(c);
  closesocket(l);
}

int64_t g_now = 1798180150;
void fakeClock(int64_t *s, int32_t *us) { *s = g_now, *us = 0; }

TEST(WinSinks, EventFileFollowsARotation) {
  const fs::path dir = tempDir();
  const fs::path file = dir / "events.log";
  const std::string log = "file:" + file.string();
  EnvVar eventLog("KVX_EVENTLOG", log.c_str());
  resetProcessState();
  FakeSys sys;
  sys.api.clockNow = fakeClock;
  sys.install();
  EXPECT_FALSE(writeOne("before").failed);
  fs::rename(file, dir / "events.log.1");  // the open file is renamed away
  ++g_now;
  EXPECT_FALSE(writeOne("after").failed);
  evtSinkClose();
  EXPECT_NE(readAll(dir / "events.log.1").find("before"), std::string::npos);
  std::string now = readAll(file);
  EXPECT_NE(now.find("after"), std::string::npos) << now;
  EXPECT_EQ(now.find("before"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kvx::test
#endif
