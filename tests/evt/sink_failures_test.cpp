// The sinks' failures that no real daemon shows on demand, through the fake
// platform table, on both targets: a refused connect, a short send, a full
// queue (counted lost, then told), an event file that vanished or filled up,
// and the sinks a platform without local sockets is offered.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "evt/evt.h"
#include "evt/sink.h"
#include "evt/sink_link.h"
#include "support/fake_sys.h"
#include "support/test_env.h"

namespace kvx::test {
namespace {

constexpr int kFd = 7, kNewFd = 8;

// A recording table: every byte handed over is kept; the next answers of the
// connect, send and write calls are queued by the test (0: taken whole).
struct LinkFake {
  FakeSys sys;
  std::vector<std::string> calls;  // "connect PATH", "udp HOST:PORT", "open PATH", "close N"
  std::vector<std::string> sent;   // what the sockets and the file took
  int connectError = 0;            // nonzero: the connect fails with it
  std::deque<int> answers;         // errnos of the next sends or writes
  bool roomAfterWait = false;      // what the wait for room answers
  bool pathNamesFile = true;       // the event file's path still names the open file
  int openError = 0;               // nonzero: opening the event file fails with it
  int64_t now = 1798180150;

  static LinkFake *g;
  static int connect(const char *path) {
    g->calls.push_back(std::string("connect ") + path);
    if (g->connectError) return errno = g->connectError, -1;
    return kFd;
  }
  static int udp(const char *hostPort) {
    g->calls.push_back(std::string("udp ") + hostPort);
    return kFd;
  }
  static int answer(const void *p, size_t n) {
    int e = 0;
    if (!g->answers.empty()) e = g->answers.front(), g->answers.pop_front();
    if (!e) g->sent.emplace_back(static_cast<const char *>(p), n);
    return e;
  }
  static int send(int, const void *p, size_t n) { return answer(p, n); }
  static int write(int, const void *p, size_t n, bool) { return answer(p, n); }
  static bool wait(int, int) { return g->roomAfterWait; }
  static void close(int fd) { g->calls.push_back("close " + std::to_string(fd)); }
  static int open(const char *path, bool *fifo) {
    g->calls.push_back(std::string("open ") + path);
    *fifo = false;
    if (g->openError) return errno = g->openError, -1;
    return g->calls.size() > 1 ? kNewFd : kFd;
  }
  static bool fileId(int fd, OsFileId *id) { return *id = {1, static_cast<uint64_t>(fd)}, true; }
  static bool pathId(const char *, OsFileId *id) {
    if (!g->pathNamesFile) return false;
    return *id = {1, kFd}, true;
  }
  static void clock(int64_t *s, int32_t *us) { *s = g->now, *us = 0; }

  LinkFake() {
    g = this;
    resetProcessState();
    OsApi &a = sys.api;
    a.localDatagramConnect = connect;
    a.socketSend = send;
    a.waitWritable = wait;
    a.socketClose = close;
    a.appendOpen = open;
    a.appendWrite = write;
    a.appendClose = close;
    a.fileId = fileId;
    a.pathId = pathId;
    a.clockNow = clock;
    a.eventReport = nullptr;
    sys.install();
  }
  ~LinkFake() {
    evtSinkClose();
    g = nullptr;
  }
};
LinkFake *LinkFake::g = nullptr;

EvtStatus writeOne(const char *text = "disk full") {
  const char *strings[] = {text};
  return evtWrite({.type = 1, .id = 42, .source = "KAVEX", .count = 1, .strings = strings});
}

// Each destination variable set for the test, the others unset.
struct Destination {
  EnvVar log, socket, journal, format, fileFormat;
  Destination(const char *l, const char *s = nullptr, const char *f = nullptr)
      : log("KVX_EVENTLOG", l),
        socket("KVX_SYSLOG_SOCKET", s),
        journal("KVX_JOURNAL_SOCKET", nullptr),
        format("KVX_SYSLOG_FORMAT", f),
        fileFormat("KVX_FILE_FORMAT", nullptr) {}
};

TEST(SinkFailures, ErrnoAsStatusCode) {
  struct Case {
    int e;
    uint32_t status;
  } cases[] = {{ENOENT, kErrFileNotFound},
               {ENOTDIR, kErrPathNotFound},
               {EMFILE, kErrTooManyOpen},
               {ENOSPC, kErrLogFull},
               {EAGAIN, kErrLogFull},
               {EWOULDBLOCK, kErrLogFull},
               {ENOBUFS, kErrLogFull},
               {ECONNREFUSED, 1722},
               {EPIPE, 109},
               {ENXIO, 233},
               {EINVAL, 87},
               {EACCES, kErrAccessDenied},
               {EIO, kErrAccessDenied}};
  for (const Case &c : cases) EXPECT_EQ(evtLinkStatusOf(c.e), c.status) << c.e;
}

TEST(SinkFailures, RefusedConnectFailsTheOpeningInWords) {
  Destination d("syslog", "/run/fake.sock");
  LinkFake fake;
  fake.connectError = ECONNREFUSED;
  EvtStatus r = writeOne();
  EXPECT_TRUE(r.failed);
  EXPECT_TRUE(r.opening);
  EXPECT_EQ(r.code, 1722u);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"connect /run/fake.sock"}));
  // Mended: the next event connects again and goes through.
  fake.connectError = 0;
  EXPECT_FALSE(writeOne().failed);
  ASSERT_EQ(fake.sent.size(), 1u);
  EXPECT_NE(fake.sent[0].find("event 42: disk full"), std::string::npos);
}

TEST(SinkFailures, ShortSendAndVanishedDaemon) {
  Destination d("syslog", "/run/fake.sock");
  LinkFake fake;
  fake.answers = {EMSGSIZE};  // what the send of a datagram that did not go whole answers
  EvtStatus r = writeOne();
  EXPECT_TRUE(r.failed);
  EXPECT_FALSE(r.opening);
  EXPECT_EQ(r.code, kErrAccessDenied);
  // A daemon restarted on the same name: reconnected once, the event goes.
  fake.answers = {ECONNREFUSED};
  EXPECT_FALSE(writeOne().failed);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"connect /run/fake.sock", "close 7", "connect /run/fake.sock"}));
  EXPECT_EQ(fake.sent.size(), 1u);
}

TEST(SinkFailures, FullQueueIsWaitedForOnceThenCountedAndTold) {
  for (bool file : {false, true}) {
    SCOPED_TRACE(file ? "event file" : "socket");
    Destination d(file ? "file:/var/log/fake.log" : "syslog", "/run/fake.sock");
    LinkFake fake;
    fake.answers = {EAGAIN, EAGAIN};  // full, and still full after the wait
    EvtStatus r = writeOne("first");
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.code, kErrLogFull);
    fake.answers = {EAGAIN, EAGAIN};  // the notice and the event: dropping, so no wait, lost at once
    fake.roomAfterWait = true;
    EXPECT_TRUE(writeOne("second").failed);
    EXPECT_TRUE(fake.answers.empty());
    // Room again: the count of the lost goes first, then the event.
    EXPECT_FALSE(writeOne("third").failed);
    ASSERT_EQ(fake.sent.size(), 2u);
    EXPECT_NE(fake.sent[0].find("2 events were lost"), std::string::npos) << fake.sent[0];
    EXPECT_NE(fake.sent[1].find("third"), std::string::npos);
  }
}

TEST(SinkFailures, EventFileVanishedOrFullOrUnopenable) {
  Destination d("file:/var/log/fake.log");
  LinkFake fake;
  EXPECT_FALSE(writeOne("one").failed);
  // Renamed away: within the same second the file is not asked again.
  fake.pathNamesFile = false;
  EXPECT_FALSE(writeOne("two").failed);
  EXPECT_EQ(fake.calls.size(), 1u);
  // The next second the path is opened anew and the old file closed.
  ++fake.now;
  EXPECT_FALSE(writeOne("three").failed);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"open /var/log/fake.log", "open /var/log/fake.log", "close 7"}));
  // A path that cannot be opened again keeps the file that is open.
  fake.openError = EACCES;
  ++fake.now;
  EXPECT_FALSE(writeOne("four").failed);
  EXPECT_EQ(fake.sent.size(), 4u);
  // A disk that took part of a line: the log is full.
  fake.answers = {ENOSPC};
  EvtStatus r = writeOne("five");
  EXPECT_TRUE(r.failed);
  EXPECT_EQ(r.code, kErrLogFull);
  // A path that cannot be opened at all fails the opening.
  evtSinkClose();
  EXPECT_TRUE(writeOne("six").opening);
}

// A link planted at the path after a rotation: the reopen is refused, the old
// file let go and the event fails as an opening; each event tries the path
// again until the link is gone.
TEST(SinkFailures, LinkAtTheReopenedPathFailsTheEvent) {
  for (int refusal : {ELOOP, EMLINK}) {
    SCOPED_TRACE(refusal);
    Destination d("file:/var/log/fake.log");
    LinkFake fake;
    EXPECT_FALSE(writeOne("one").failed);
    fake.pathNamesFile = false;
    fake.openError = refusal;
    ++fake.now;
    EvtStatus r = writeOne("two");
    EXPECT_TRUE(r.failed);
    EXPECT_TRUE(r.opening);
    EXPECT_EQ(r.code, kErrAccessDenied);
    EXPECT_TRUE(writeOne("three").opening);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"open /var/log/fake.log", "open /var/log/fake.log", "close 7",
                                                    "open /var/log/fake.log"}));
    fake.openError = 0;
    EXPECT_FALSE(writeOne("four").failed);
    ASSERT_EQ(fake.sent.size(), 2u);
    EXPECT_NE(fake.sent[0].find("one"), std::string::npos);
    EXPECT_NE(fake.sent[1].find("four"), std::string::npos);
  }
}

// The table of a platform with an event log and UDP but no local sockets:
// the event file and RFC 5424 when named, the event log for the rest.
int anyReport(OsHandle, uint16_t, uint16_t, uint32_t, uint16_t, const char **) { return 1; }

TEST(SinkFailures, WithoutLocalSocketsSyslogIsRfc5424OverUdp) {
  constexpr const char *kEventLog = "Windows Event Log";
  struct Case {
    const char *log, *socket, *format;
    const char *sink;  // the choice
    const char *call;  // what the first event connects to; null: not written here
  } cases[] = {
      {"syslog", nullptr, "rfc5424", "syslog (RFC 5424)", "udp 127.0.0.1:514"},
      {"syslog", "logs.example:6514", "RFC5424", "syslog (RFC 5424)", "udp logs.example:6514"},
      {"file:/var/log/fake.log", nullptr, nullptr, "event file", "open /var/log/fake.log"},
      {"syslog", nullptr, nullptr, kEventLog, nullptr},              // no local form without the local socket
      {"journal", nullptr, nullptr, kEventLog, nullptr},             // nor a journal
      {nullptr, "logs.example:514", "rfc5424", kEventLog, nullptr},  // the default stays the event log
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.log ? c.log : "(unset)") + " " + (c.socket ? c.socket : ""));
    Destination d(c.log, c.socket, c.format);
    LinkFake fake;
    fake.sys.api.localDatagramConnect = nullptr;
    fake.sys.api.udpConnect = LinkFake::udp;
    fake.sys.api.eventReport = anyReport;
    fake.sys.install();
    EvtConfig cfg;
    evtReadConfig(&cfg);
    const EvtSink *sink = evtChooseSink(cfg);
    EXPECT_STREQ(sink ? sink->name : nullptr, c.sink);
    if (!c.call) continue;
    EXPECT_FALSE(writeOne().failed);
    ASSERT_FALSE(fake.calls.empty());
    EXPECT_EQ(fake.calls[0], c.call);
  }
}

}  // namespace
}  // namespace kvx::test
