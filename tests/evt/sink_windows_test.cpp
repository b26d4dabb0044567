// The sinks Windows gains, through the real Windows table: RFC 5424 over
// UDP and over TCP to a receiver of the test's own, and the event file followed to a new
// file when a rotation renames it (the clock alone is the test's, so the
// second that asks the path again comes at once).
#ifdef _WIN32
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "evt/evt.h"
#include "evt/evt_internal.h"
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

// A symbolic link the system shows as one (a name-surrogate reparse point);
// false where it cannot be made or is followed as the file it names (Wine).
bool plantSymlink(const fs::path &target, const fs::path &at) {
  if (!CreateSymbolicLinkW(at.c_str(), target.c_str(), 0)) return false;
  HANDLE h = CreateFileW(at.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  FILE_ATTRIBUTE_TAG_INFO tag{};
  bool shown = h != INVALID_HANDLE_VALUE && GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
               (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(tag.ReparseTag);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!shown) fs::remove(at);
  return shown;
}

// A second name of another file, or a symbolic link where the system lets
// one be made, planted at the path before the first event or after a
// rotation: the file aimed at is never written and the event fails in words.
TEST(WinSinks, EventFileRefusesLinksAtItsPath) {
  struct Case {
    const char *what;
    bool afterRotation, symbolic;
    const char *words;
  } cases[] = {
      {"a second name", false, false, "the file has another name (a hard link); it is not written"},
      {"a second name after a rotation", true, false, "the file has another name (a hard link); it is not written"},
      {"a symbolic link", false, true, "a symbolic link is at the path; it is not followed"},
      {"a symbolic link after a rotation", true, true, "a symbolic link is at the path; it is not followed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = tempDir(), file = dir / "events.log", target = dir / "secret";
    const std::string log = "file:" + file.string();
    EnvVar eventLog("KVX_EVENTLOG", log.c_str());
    resetProcessState();
    FakeSys sys;
    sys.api.clockNow = fakeClock;
    sys.api.eventReport = nullptr;  // no event log to fall back to: the file's failure is the answer
    sys.install();
    { std::ofstream(target, std::ios::binary) << "keep\n"; }
    if (c.afterRotation) {
      EXPECT_FALSE(writeOne("before").failed);
      fs::rename(file, dir / "events.log.1");
      ++g_now;
    }
    std::error_code made;
    if (!c.symbolic) fs::create_hard_link(target, file, made);
    if (c.symbolic ? !plantSymlink(target, file) : bool(made)) {
      std::cout << c.what << " is not shown as a link here, so that case is left out\n";
    } else {
      EvtStatus r = writeOne("through the link");
      EXPECT_TRUE(r.failed && r.opening);
      EXPECT_EQ(std::string(g_evt.sink.why), "event file " + file.string() + ": " + c.words);
      EXPECT_EQ(readAll(target), "keep\n");
    }
    evtSinkClose();
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace kvx::test
#endif
