// Where Linux events land and what arrives, on sockets and FIFOs of the
// test's own: the destination the environment picks, the journal's native
// fields (the large-entry path included), RFC 5424 syslog, one connection
// kept for the process and renewed when the daemon restarts, bursts into a
// reader that keeps up and one that never reads, and a file backend on a FIFO
// that never hangs nor raises SIGPIPE.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_env.h"
#include "evt/evt.h"
#include "kvxlog.h"
#include "diag/msgids.h"
#include "evt/sink.h"
#include "evt/registry_store.h"
#include "support/diag_capture.h"
#include "support/fake_sys.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;

// A bound datagram socket, as a log daemon has. A datagram that carries a
// descriptor (the journal's large-entry path) reads as that file's content.
class Receiver {
 public:
  explicit Receiver(std::string path) : path_(std::move(path)) { bind(); }
  ~Receiver() { unbind(); }
  void bind() {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    timeval tv{2, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  void unbind() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  bool bound() const { return bound_; }
  // The next datagram, or "(nothing)" after the timeout (0: do not wait).
  std::string receive(bool wait = true) {
    static char buf[1 << 20];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    iovec io{buf, sizeof buf};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = ::recvmsg(fd_, &msg, wait ? 0 : MSG_DONTWAIT);
    if (n < 0) return "(nothing)";
    cmsghdr *c = CMSG_FIRSTHDR(&msg);
    if (c && c->cmsg_type == SCM_RIGHTS) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
      std::string content = "(memfd)";
      char chunk[65536];
      for (ssize_t r; (r = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(content.size() - 7))) > 0;)
        content.append(chunk, static_cast<size_t>(r));
      ::close(fd);
      return content;
    }
    return std::string(buf, static_cast<size_t>(n));
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool bound_ = false;
};

// The journal's native form: NAME=value lines, or NAME, a newline, a 64-bit
// little-endian length and the value.
std::map<std::string, std::string> journalFields(const std::string &d) {
  std::map<std::string, std::string> fields;
  for (size_t at = 0; at < d.size();) {
    size_t end = d.find_first_of("=\n", at);
    if (end == std::string::npos) break;
    std::string name = d.substr(at, end - at);
    if (d[end] == '=') {
      size_t nl = d.find('\n', end);
      fields[name] = d.substr(end + 1, nl - end - 1);
      at = nl + 1;
    } else {
      uint64_t n = 0;
      for (int i = 7; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(d[end + 1 + i]);
      fields[name] = d.substr(end + 9, n);
      at = end + 9 + n + 1;
    }
  }
  return fields;
}

struct Failure {
  int id;
  uint32_t code;
  bool operator==(const Failure &) const = default;
};
std::vector<Failure> g_failures;
void recordFailure(int id, uint32_t code, const char *) { g_failures.push_back({id, code}); }

// A fresh process in a temporary folder holding the catalog, with a store
// of its own, the event connection closed, and every destination variable unset.
class Destinations : public testing::Test {
 protected:
  void SetUp() override {
    resetProcessState();
    evtSinkClose();
    dir_ = tempDir();
    old_ = fs::current_path();
    fs::current_path(dir_);
    std::ofstream(dir_ / "kvxmsgs") << "catalog";
    for (const char *name : {"KVX_EVENTLOG", "KVX_SYSLOG_SOCKET", "KVX_JOURNAL_SOCKET", "KVX_SYSLOG_FORMAT"})
      vars_.push_back(std::make_unique<EnvVar>(name, nullptr));
    vars_.push_back(std::make_unique<EnvVar>("KVX_REGISTRY_DIR", (dir_ / "reg").c_str()));
    g_failures.clear();
    captureEvtFailures(recordFailure);
    evtlevel("full");
  }
  void TearDown() override {
    evtSinkClose();
    fs::current_path(old_);
    while (!vars_.empty()) vars_.pop_back();  // newest first, so each restores what it found
    resetProcessState();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void set(const char *name, const std::string &value) {
    vars_.push_back(std::make_unique<EnvVar>(name, value.c_str()));
  }
  std::string sock(const char *name) const { return (dir_ / name).string(); }
  fs::path dir_, old_;
  std::vector<std::unique_ptr<EnvVar>> vars_;
};

const std::string kPid = std::to_string(::getpid());

TEST_F(Destinations, TheEnvironmentPicksTheDestination) {
  Receiver syslog(sock("syslog.sock")), journal(sock("journal.sock"));
  ASSERT_TRUE(syslog.bound() && journal.bound());
  struct Case {
    const char *eventlog;     // null: unset
    bool syslogNamed, journalNamed;
    const char *lands;        // "syslog", "journal", or "refused"
  } cases[] = {
      {nullptr, true, true, "syslog"},    // a syslog socket named is syslog
      {nullptr, false, true, "journal"},
      {"journal", true, true, "journal"},
      {"syslog", true, true, "syslog"},
      {"bogus", true, true, "refused"},   // a value it does not know is an error, not a guess
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.eventlog ? c.eventlog : "(unset)") + (c.syslogNamed ? " +syslog" : "") +
                 (c.journalNamed ? " +journal" : ""));
    EnvVar e("KVX_EVENTLOG", c.eventlog);
    EnvVar s("KVX_SYSLOG_SOCKET", c.syslogNamed ? sock("syslog.sock").c_str() : nullptr);
    EnvVar j("KVX_JOURNAL_SOCKET", c.journalNamed ? sock("journal.sock").c_str() : nullptr);
    g_failures.clear();
    evtHook(0x4000, 3, "where");
    std::string toSyslog = syslog.receive(false), toJournal = journal.receive(false);
    if (!std::strcmp(c.lands, "syslog")) {
      EXPECT_EQ(toSyslog, "<11>KAVEX[" + kPid + "]: event 3: where");
      EXPECT_EQ(toJournal, "(nothing)");
    } else if (!std::strcmp(c.lands, "journal")) {
      EXPECT_EQ(journalFields(toJournal)["MESSAGE"], "where");
      EXPECT_EQ(toSyslog, "(nothing)");
    } else {
      EXPECT_EQ(g_failures, (std::vector<Failure>{{kMsgEvtOpen, 87}}));
      EXPECT_EQ(toSyslog + toJournal, "(nothing)(nothing)");
    }
  }
}

// The one choice, as the library and `kvxlog events` both ask it.
TEST_F(Destinations, TheChoiceNamesTheSinkAndWhereItWrites) {
  struct Case {
    const char *eventlog, *syslogSocket, *journalSocket, *format;
    const char *sink, *where;  // sink null: none wanted
  } cases[] = {
      {"file:/x/events.log", "/s", "/j", "", "event file", "/x/events.log"},
      {"syslog", "", "/j", "", "syslog (local form)", "/dev/log"},
      {"syslog", "/s", "", "rfc5424", "syslog (RFC 5424)", "/s"},
      {"syslog", "/s", "", "RFC5424", "syslog (RFC 5424)", "/s"},   // in any case
      {"syslog", "/s", "", "rfc54240", "syslog (local form)", "/s"},
      {"", "/s", "/j", "", "syslog (local form)", "/s"},
      {"", "", "/j", "", "journal", "/j"},
      {"journal", "/s", "", "", "journal", "/run/systemd/journal/socket"},
      {"bogus", "/s", "/j", "", nullptr, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.eventlog);
    EnvVar e("KVX_EVENTLOG", c.eventlog), s("KVX_SYSLOG_SOCKET", c.syslogSocket),
        j("KVX_JOURNAL_SOCKET", c.journalSocket), f("KVX_SYSLOG_FORMAT", c.format);
    EvtConfig cfg;
    evtReadConfig(&cfg);
    const EvtSink *sink = evtChooseSink(cfg);
    if (!c.sink) {
      EXPECT_EQ(sink, nullptr);
      continue;
    }
    ASSERT_NE(sink, nullptr);
    EXPECT_STREQ(sink->name, c.sink);
    EXPECT_STREQ(sink->where(cfg), c.where);
  }
  // Nothing named: the journal where its socket is, else the syslog socket.
  EvtConfig cfg;
  evtReadConfig(&cfg);
  EXPECT_STREQ(evtChooseSink(cfg)->name, fs::exists("/run/systemd/journal/socket") ? "journal" : "syslog (local form)");
}

// `kvxlog events` names the destination the library writes to.
TEST_F(Destinations, EventsCommandNamesTheJournalWhereTheLibraryPicksIt) {
  const std::string cli = std::string(KVX_BINARY_DIR) + "/tools/kvxlog/kvxlog";
  if (!fs::exists(cli)) GTEST_SKIP() << "the command line is not built";
  Receiver journal(sock("journal.sock"));
  set("KVX_JOURNAL_SOCKET", sock("journal.sock"));
  evtHook(0x4000, 3, "where");
  EXPECT_EQ(journalFields(journal.receive())["MESSAGE"], "where");
  std::string out;
  FILE *p = ::popen(("'" + cli + "' events").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  EXPECT_EQ(::pclose(p), 0);
  EXPECT_NE(out.find("events go to the journal through " + sock("journal.sock")), std::string::npos) << out;
}

TEST_F(Destinations, JournalEntryCarriesEveryField) {
  Receiver journal(sock("journal.sock"));
  set("KVX_JOURNAL_SOCKET", sock("journal.sock"));
  evtsetsrc("APP");
  struct Case {
    uint32_t flags;
    int id;
    const char *text, *message, *priority, *type;
  } cases[] = {
      {0x100, 5194, "two\nlines", "two\nlines", "4", "warning"},  // a line break takes the sized form
      {0x4000, 7, "caf\xe9", "caf\xc3\xa9", "3", "error"},         // ISO8859-1 arrives as UTF-8
      {0, 0, "caf\xc3\xa9 ok", "caf\xc3\xa9 ok", "6", "information"},
  };
  int sequence = 0;
  for (const Case &c : cases) {
    evtHook(c.flags, c.id, c.text);
    auto f = journalFields(journal.receive());
    EXPECT_EQ(f, (std::map<std::string, std::string>{
                     {"MESSAGE", c.message}, {"PRIORITY", c.priority}, {"SYSLOG_FACILITY", "1"},
                     {"SYSLOG_IDENTIFIER", "APP_KAVEX"}, {"SYSLOG_PID", kPid},
                     {"KVX_EVENT_ID", std::to_string(c.id)}, {"KVX_EVENT_TYPE", c.type},
                     {"KVX_EVENT_SEQUENCE", std::to_string(++sequence)}}));
  }
  EXPECT_TRUE(g_failures.empty());
}

TEST_F(Destinations, JournalEntryTooLargeForADatagramGoesWhole) {
  Receiver journal(sock("journal.sock"));
  set("KVX_JOURNAL_SOCKET", sock("journal.sock"));
  const std::string big(600000, 'x');
  const char *strings[] = {big.c_str(), " "};
  EvtStatus sent = evtWrite(kEvtTypeInformation, 9, 0, "KAVEX", 2, strings);
  EXPECT_FALSE(sent.failed) << sent.code;
  std::string got = journal.receive();
  ASSERT_EQ(got.substr(0, 7), "(memfd)");
  auto f = journalFields(got.substr(7));
  EXPECT_EQ(f["MESSAGE"], big);
  EXPECT_EQ(f["KVX_EVENT_ID"], "9");
}

// <PRI>1 TIMESTAMP HOST APP PROCID MSGID SD BOM MSG
TEST_F(Destinations, Rfc5424OnRequestWithSequenceAndUtf8) {
  Receiver syslog(sock("syslog.sock"));
  set("KVX_SYSLOG_SOCKET", sock("syslog.sock"));
  set("KVX_SYSLOG_FORMAT", "rfc5424");
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  const std::regex form(
      R"re(<(\d+)>1 \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z (\S+) (\S+) (\d+) (\S+) )re"
      R"re(\[origin software="kvxlog" swVersion="[0-9.]+"\]\[meta sequenceId="(\d+)"\] )re"
      "\xEF\xBB\xBF(.*)");
  evtsetsrc("APP");
  evtHook(0x100, 5194, "caf\xe9 line\nbreak");
  evtHook(0, 0, "second");
  const std::string longText(10000, 'y');
  evtHook(0x4000, 12, longText.c_str());
  std::string got[3] = {syslog.receive(), syslog.receive(), syslog.receive()};
  ASSERT_EQ(got[2].substr(got[2].size() - 6), " [cut]");
  std::smatch m[3];
  got[2].resize(got[2].size() - 6);  // the cut mark, checked below
  std::string heads[3] = {got[0], got[1], got[2].substr(0, 300)};  // std::regex recurses per character
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(std::regex_match(heads[i], m[i], form)) << heads[i];
  EXPECT_EQ(m[0][1], "12");
  EXPECT_EQ(m[0][2], host);
  EXPECT_EQ(m[0][3], "APP_KAVEX");
  EXPECT_EQ(m[0][4], kPid);
  EXPECT_EQ(m[0][5], "5194");
  EXPECT_EQ(m[0][7], "caf\xc3\xa9 line break");
  EXPECT_EQ(m[1][5], "0");
  EXPECT_EQ(std::stoi(m[1][6]), std::stoi(m[0][6]) + 1);
  EXPECT_EQ(m[1][7], "second");
  // Too long for a default receiver: cut to 8 KiB with a mark, not dropped.
  EXPECT_EQ(got[2].size() + 6, 8192u);
  EXPECT_EQ(got[2].back(), 'y');
}

TEST_F(Destinations, LocalFormIsCutWithAMarkToo) {
  Receiver syslog(sock("syslog.sock"));
  set("KVX_SYSLOG_SOCKET", sock("syslog.sock"));
  const std::string longText(9000, 'z');
  const char *strings[] = {longText.c_str(), " "};
  EvtStatus sent = evtWrite(kEvtTypeError, 1, 0, "KAVEX", 2, strings);
  EXPECT_FALSE(sent.failed) << sent.code;
  std::string got = syslog.receive();
  EXPECT_EQ(got.size(), 8192u);
  EXPECT_EQ(got.rfind("<11>KAVEX[" + kPid + "]: event 1: zzz", 0), 0u);
  EXPECT_EQ(got.substr(got.size() - 6), " [cut]");
}

// The connection outlives each event: with the socket's name gone the next
// event still reaches the daemon holding it; a daemon restarted on the same
// name (a new socket) is reconnected without a failure.
TEST_F(Destinations, OneConnectionKeptAndRenewedWhenTheDaemonRestarts) {
  Receiver syslog(sock("syslog.sock"));
  set("KVX_SYSLOG_SOCKET", sock("syslog.sock"));
  evtHook(0, 1, "first");
  EXPECT_EQ(syslog.receive(), "<14>KAVEX[" + kPid + "]: event 1: first");
  ::unlink(sock("syslog.sock").c_str());
  evtHook(0, 2, "same connection");
  EXPECT_EQ(syslog.receive(), "<14>KAVEX[" + kPid + "]: event 2: same connection");
  syslog.unbind();
  syslog.bind();
  evtHook(0, 3, "after the restart");
  EXPECT_EQ(syslog.receive(), "<14>KAVEX[" + kPid + "]: event 3: after the restart");
  syslog.unbind();  // and gone for good: the event is reported lost
  evtHook(0, 4, "nobody");
  EXPECT_EQ(g_failures, (std::vector<Failure>{{kMsgEvtReport, 2}}));
  syslog.bind();
  evtHook(0, 5, "back");
  EXPECT_EQ(syslog.receive(), "<14>KAVEX[" + kPid + "]: event 5: back");
}

constexpr int kBurst = 100000;

TEST_F(Destinations, BurstIntoAReaderThatKeepsUpLosesNothing) {
  Receiver syslog(sock("syslog.sock"));
  set("KVX_SYSLOG_SOCKET", sock("syslog.sock"));
  std::atomic<int> received{0}, notices{0};
  std::thread reader([&] {
    for (int i = 0; i < kBurst; ++i) {
      std::string d = syslog.receive();
      if (d == "(nothing)") return;
      if (d.find("were lost") != std::string::npos) ++notices;
      else ++received;
    }
  });
  for (int i = 0; i < kBurst; ++i) evtHook(0, i, "burst event");
  reader.join();
  EXPECT_EQ(received.load(), kBurst);
  EXPECT_EQ(notices.load(), 0);
  EXPECT_TRUE(g_failures.empty());
}

TEST_F(Destinations, BurstIntoAReaderThatNeverReadsReturnsAndCountsTheLoss) {
  Receiver syslog(sock("syslog.sock"));
  set("KVX_SYSLOG_SOCKET", sock("syslog.sock"));
  for (int i = 0; i < kBurst; ++i) evtHook(0, i, "burst event");
  EXPECT_TRUE(g_failures.empty());  // a log that does not keep up is not a failure message per event
  int queued = 0;
  while (syslog.receive(false) != "(nothing)") ++queued;
  ASSERT_GT(queued, 0);
  ASSERT_LT(queued, kBurst);
  evtHook(0, 1, "reading again");
  EXPECT_EQ(syslog.receive(), "<12>KAVEX[" + kPid + "]: " + std::to_string(kBurst - queued) +
                                  " events were lost: the event log did not take them in time");
  EXPECT_EQ(syslog.receive(), "<14>KAVEX[" + kPid + "]: event 1: reading again");
  evtHook(0, 2, "and on");
  EXPECT_EQ(syslog.receive(), "<14>KAVEX[" + kPid + "]: event 2: and on");
}

// A FIFO as the event file: no reader is an open failure, a reader that
// stops reading drops events, a reader that left is a write failure, and
// none of it hangs the host or raises SIGPIPE.
TEST_F(Destinations, FifoNeverHangsNorRaisesSigpipe) {
  const std::string fifo = (dir_ / "events.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  set("KVX_EVENTLOG", "file:" + fifo);
  evtHook(0x4000, 1, "no reader");
  EXPECT_EQ(g_failures, (std::vector<Failure>{{kMsgEvtOpen, 233}}));

  g_failures.clear();
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  evtHook(0x4000, 2, "read");
  char buf[256] = {};
  ASSERT_GT(::read(reader, buf, sizeof buf - 1), 0);
  EXPECT_EQ(std::string(buf), "<11>KAVEX[" + kPid + "]: event 2: read\n");
  for (int i = 0; i < 20000; ++i) evtHook(0x4000, 3, "a reader that stopped reading");  // > 64 KiB
  EXPECT_TRUE(g_failures.empty());

  struct sigaction before{}, after{};
  sigaction(SIGPIPE, nullptr, &before);
  ::close(reader);
  evtHook(0x4000, 4, "the reader left");
  EXPECT_EQ(g_failures, (std::vector<Failure>{{kMsgEvtReport, 109}}));
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  sigaction(SIGPIPE, nullptr, &after);
  EXPECT_EQ(before.sa_handler, after.sa_handler);
}

}  // namespace
}  // namespace kvx::test
#endif
