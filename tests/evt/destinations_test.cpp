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
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_env.h"
#include "evt/evt.h"
#include "evt/message_id.h"
#include "kvxlog.h"
#include "diag/msgids.h"
#include "evt/sink.h"
#include "evt/registry_store.h"
#include "support/diag_capture.h"
#include "support/fake_sys.h"
#include "evt/event_file.h"
#include "catalog/compiler.h"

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
    for (const char *name : {"KVX_EVENTLOG", "KVX_SYSLOG_SOCKET", "KVX_JOURNAL_SOCKET", "KVX_SYSLOG_FORMAT",
                             "KVX_FILE_FORMAT", "KVX_SYSLOG_BOM"})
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
    const char *eventlog;  // null: unset
    bool syslogNamed, journalNamed;
    const char *lands;  // "syslog", "journal", or "refused"
  } cases[] = {
      {nullptr, true, true, "syslog"},  // a syslog socket named is syslog
      {nullptr, false, true, "journal"}, {"journal", true, true, "journal"}, {"syslog", true, true, "syslog"},
      {"bogus", true, true, "refused"},  // a value it does not know is an error, not a guess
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
      {"syslog", "/s", "", "RFC5424", "syslog (RFC 5424)", "/s"},  // in any case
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
      {0x4000, 7, "caf\xe9", "caf\xc3\xa9", "3", "error"},        // ISO8859-1 arrives as UTF-8
      {0, 0, "caf\xc3\xa9 ok", "caf\xc3\xa9 ok", "6", "information"},
  };
  int sequence = 0;
  for (const Case &c : cases) {
    evtHook(c.flags, c.id, c.text);
    auto f = journalFields(journal.receive());
    EXPECT_EQ(f, (std::map<std::string, std::string>{{"MESSAGE", c.message},
                                                     {"PRIORITY", c.priority},
                                                     {"SYSLOG_FACILITY", "1"},
                                                     {"SYSLOG_IDENTIFIER", "APP_KAVEX"},
                                                     {"SYSLOG_PID", kPid},
                                                     {"KVX_EVENT_ID", std::to_string(c.id)},
                                                     {"KVX_EVENT_TYPE", c.type},
                                                     {"KVX_EVENT_SEQUENCE", std::to_string(++sequence)}}));
  }
  EXPECT_TRUE(g_failures.empty());
}

TEST_F(Destinations, JournalEntryTooLargeForADatagramGoesWhole) {
  Receiver journal(sock("journal.sock"));
  set("KVX_JOURNAL_SOCKET", sock("journal.sock"));
  const std::string big(600000, 'x');
  const char *strings[] = {big.c_str(), " "};
  EvtStatus sent = evtWrite({.type = kEvtTypeInformation, .id = 9, .source = "KAVEX", .count = 2, .strings = strings});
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
  const std::regex form(R"re(<(\d+)>1 \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z (\S+) (\S+) (\d+) (\S+) )re"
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
  got[2].resize(got[2].size() - 6);                                // the cut mark, checked below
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
  EvtStatus sent = evtWrite({.type = kEvtTypeError, .id = 1, .source = "KAVEX", .count = 2, .strings = strings});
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
  evtHook(0, 5, "back");  // the daemon first hears what it missed
  EXPECT_EQ(syslog.receive(), "<12>KAVEX[" + kPid + "]: 1 events were lost: the event log did not take them in time");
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
  EXPECT_EQ(evtUnstamped(buf), "<11>KAVEX[" + kPid + "]: event 2: read\n");
  for (int i = 0; i < 20000; ++i) evtHook(0x4000, 3, "a reader that stopped reading");  // > 64 KiB
  EXPECT_TRUE(g_failures.empty());

  struct sigaction before {
  }, after{};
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

// What a command prints, standard error after standard output.
std::string commandOutput(const std::string &command) {
  std::string out;
  FILE *p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return "(did not run)";
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int status = ::pclose(p);
  return status == 0 ? out : out + "(exit " + std::to_string(status) + ")";
}

// Waits for the clock to pass into the next second, when the event file's
// path is next compared with the open file.
void nextSecond() {
  timespec now{};
  std::timespec_get(&now, TIME_UTC);
  std::this_thread::sleep_for(std::chrono::nanoseconds(1000000000L - now.tv_nsec + 20000000L));
}

// A variable changed with no setting call after it is noticed within a
// second of the event clock; a setting call makes the next event see it.
TEST_F(Destinations, ChangedVariableIsNoticedWithinASecondOrAfterASettingCall) {
  const fs::path a = dir_ / "a.log", b = dir_ / "b.log";
  set("KVX_EVENTLOG", "file:" + a.string());
  evtHook(0x4000, 7, "one");
  ::setenv("KVX_EVENTLOG", ("file:" + b.string()).c_str(), 1);  // set() would tell the library
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  evtHook(0x4000, 7, "two");
  ::setenv("KVX_EVENTLOG", ("file:" + a.string()).c_str(), 1);
  evtlevel("full");
  evtHook(0x4000, 7, "three");
  const std::string inA = readAll(a), inB = readAll(b);
  EXPECT_NE(inA.find("one"), std::string::npos) << inA;
  EXPECT_NE(inA.find("three"), std::string::npos) << inA;
  EXPECT_EQ(inA.find("two"), std::string::npos) << inA;
  EXPECT_NE(inB.find("two"), std::string::npos) << inB;
}

// Every line of a JSON event file parses, whatever its texts hold: quotes,
// control bytes, bytes that are no UTF-8 (read as ISO8859-1), and a text
// longer than a line may be (cut with the mark inside the string).
TEST_F(Destinations, JsonEventFileParsesWhateverTheText) {
  if (std::system("python3 -c 1 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  const fs::path file = dir_ / "events.json";
  set("KVX_EVENTLOG", "file:" + file.string());
  set("KVX_FILE_FORMAT", "json");
  set("KVX_SYSLOG_FORMAT", "rfc5424");  // the file's own format wins
  evtsetsrc("a\"b\\c");
  const char *texts[] = {"quote \" backslash \\ slash /", "\x01\x1f\x7f tab\t newline\n cr\r",
                         "\xff\xfe \xc3 alone \xe2\x82", "caf\xc3\xa9 \xe2\x82\xac \xe2\x80\xa8", ""};
  for (const char *t : texts) evtHook(0x4000, 7, t);
  std::string quotes(511, '"');
  std::vector<const char *> many(25, quotes.c_str());
  evtReport({.type = 2, .id = 8, .source = "KAVEX", .count = 25, .strings = many.data()});

  std::string out = commandOutput("python3 '" KVX_SOURCE_DIR "/tests/evt/json_lines.py' '" + file.string() + "'");
  std::vector<std::string> lines;
  std::stringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 6u) << out;
  EXPECT_EQ(lines[0], R"("quote \" backslash \\ slash /")");
  EXPECT_EQ(lines[1], R"("\u0001\u001f\u007f tab\t newline\n cr\r")");
  EXPECT_EQ(lines[2], R"("\u00ff\u00fe \u00c3 alone \u00e2\u0082")");
  EXPECT_EQ(lines[3], R"("caf\u00e9 \u20ac \u2028")");
  EXPECT_EQ(lines[4], R"("")");
  EXPECT_EQ(lines[5].substr(0, 5), R"("\"\")");
  EXPECT_EQ(lines[5].substr(lines[5].size() - 7), R"( [cut]")");
  std::string all = readAll(file);
  EXPECT_NE(all.find(R"("PRIORITY":3,"SYSLOG_IDENTIFIER":"a\"b\\c_KAVEX","SYSLOG_PID":)" + kPid + ","),
            std::string::npos)
      << all;
  EXPECT_NE(all.find(R"("KVX_EVENT_ID":7,"KVX_EVENT_TYPE":"error","KVX_EVENT_SEQUENCE":1})"), std::string::npos);
  EXPECT_LE(all.substr(all.rfind('\n', all.size() - 2) + 1).size(), 8192u);  // the cut line
}

// `kvxlog events` reads the lines of before the time, the timed ones and
// JSON alike.
TEST_F(Destinations, EventsCommandReadsOldTimedAndJsonLines) {
  const std::string cli = std::string(KVX_BINARY_DIR) + "/tools/kvxlog/kvxlog";
  if (!fs::exists(cli)) GTEST_SKIP() << "the command line is not built";
  std::ofstream(dir_ / "mixed.log")
      << "<11>KAVEX[7]: event 1: old\n"
      << "2026-12-25T06:29:10.899+01:00 <12>KAVEX[7]: event 2: timed\n"
      << R"({"TIMESTAMP":"2026-12-25T06:29:11.000+01:00","MESSAGE":"js\"on\n\u001b[31m\u00e9","PRIORITY":"6",)"
      << R"("SYSLOG_IDENTIFIER":"KAVEX","SYSLOG_PID":"7","KVX_EVENT_ID":"3","KVX_EVENT_TYPE":"information",)"
      << R"("KVX_EVENT_SEQUENCE":"3"})"
      << "\n"
      << R"({"TIMESTAMP":"2026-12-25T06:29:12.000+01:00","MESSAGE":"typed","PRIORITY":3,"SYSLOG_IDENTIFIER":"bk",)"
      << R"("SYSLOG_PID":8,"KVX_EVENT_ID":20001,"KVX_EVENT_TYPE":"error","KVX_EVENT_SEQUENCE":4,"SECONDS":42})"
      << "\n";
  std::string out = commandOutput("KVX_EVENTLOG='file:" + (dir_ / "mixed.log").string() + "' '" + cli + "' events");
  EXPECT_NE(out.find("error        KAVEX[7]: event 1: old\n"), std::string::npos) << out;
  EXPECT_NE(out.find("2026-12-25T06:29:10.899+01:00 warning      KAVEX[7]: event 2: timed\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("2026-12-25T06:29:11.000+01:00 information  KAVEX[7]: event 3: js\"on\\n\\x1b[31m\xc3\xa9\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("2026-12-25T06:29:12.000+01:00 error        bk[8]: event 20001: typed\n"), std::string::npos)
      << out;
}

// A catalog message's named arguments in the JSON event file: typed, so jq
// compares numbers; the message's name and identity beside them.
TEST_F(Destinations, JsonEventFileComparedByJq) {
  const std::string cli = std::string(KVX_BINARY_DIR) + "/tools/kvxlog/kvxlog";
  if (std::system("jq --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "jq is not installed";
  if (!fs::exists(cli)) GTEST_SKIP() << "the command line is not built";
  std::ofstream(dir_ / "bk.txt") << "20001:BackupDone\tBackup %s<job> took %i<seconds> seconds%L\n";
  ASSERT_EQ(std::system(("cd '" + dir_.string() + "' && '" + cli + "' catalog compile bk.txt -o bk").c_str()), 0);
  const fs::path file = dir_ / "events.json";
  set("KVX_EVENTLOG", "file:" + file.string());
  set("KVX_FILE_FORMAT", "json");
  set("KVXMSGS", (dir_ / "bk").string());
  msgClose();
  evtsetsrc("bk");
  msgn(20001, "orders", 42);
  msgn(20001, "small", 7);
  char id[kEvtMessageIdSize];
  evtMessageId("bk", 20001, id);
  std::string found = commandOutput(
      "jq -c 'select(.SECONDS > 40) | [.JOB, .SECONDS, .PRIORITY, .KVX_EVENT_ID, "
      ".KVX_EVENT_NAME, .MESSAGE_ID]' '" +
      file.string() + "'");
  EXPECT_EQ(found, std::string(R"(["orders",42,6,20001,"BackupDone",")") + id + "\"]\n") << readAll(file);
  EXPECT_EQ(commandOutput("jq -c 'select(.PRIORITY <= 4)' '" + file.string() + "'"), "");
  msgClose();
}

// The syslog form is named in any case, in the event file as at the socket.
TEST_F(Destinations, EventFileTakesTheRfc5424FormInAnyCase) {
  for (const char *name : {"rfc5424", "RFC5424", "Rfc5424"}) {
    const fs::path file = dir_ / (std::string(name) + ".log");
    set("KVX_EVENTLOG", "file:" + file.string());
    set("KVX_SYSLOG_FORMAT", name);
    evtHook(0x4000, 1, "line");
    std::string line = readAll(file);
    EXPECT_EQ(line.rfind("<11>1 ", 0), 0u) << name << ": " << line;
  }
}

// A file renamed under the process is noticed at the next second: later
// events go to a new file at the path. One truncated in place (copytruncate)
// keeps receiving them.
TEST_F(Destinations, EventFileFollowedAcrossRenameAndTruncation) {
  const fs::path file = dir_ / "events.log";
  set("KVX_EVENTLOG", "file:" + file.string());
  evtHook(0x4000, 1, "before");
  fs::rename(file, dir_ / "events.log.1");
  nextSecond();
  evtHook(0x4000, 2, "after the rename");
  EXPECT_EQ(evtUnstamped(readAll(dir_ / "events.log.1")), "<11>KAVEX[" + kPid + "]: event 1: before\n");
  EXPECT_EQ(evtUnstamped(readAll(file)), "<11>KAVEX[" + kPid + "]: event 2: after the rename\n");
  fs::remove(file);
  nextSecond();
  evtHook(0x4000, 3, "after the removal");
  EXPECT_EQ(evtUnstamped(readAll(file)), "<11>KAVEX[" + kPid + "]: event 3: after the removal\n");
  fs::resize_file(file, 0);
  evtHook(0x4000, 4, "after the truncation");
  EXPECT_EQ(evtUnstamped(readAll(file)), "<11>KAVEX[" + kPid + "]: event 4: after the truncation\n");
  EXPECT_TRUE(g_failures.empty());
}

// Each catalog event carries the identity of its own base name and number,
// whichever event came before it.
TEST_F(Destinations, EachCatalogEventCarriesItsOwnIdentity) {
  const std::string source = "20001\tfirst %i\n20002\tsecond %i\n";
  for (const char *base : {"bk", "ops"}) {
    CatImage img;
    char err[128];
    ASSERT_EQ(catCompile(source.data(), source.size(), &img, err, sizeof err), 0) << err;
    std::ofstream(dir_ / base, std::ios::binary).write(reinterpret_cast<const char *>(img.bytes), img.size);
    catImageFree(&img);
  }
  const fs::path file = dir_ / "events.json";
  set("KVX_EVENTLOG", "file:" + file.string());
  set("KVX_FILE_FORMAT", "json");
  const struct {
    const char *base;
    int number;
  } events[] = {{"bk", 20001}, {"bk", 20002}, {"bk", 20001}, {"ops", 20001}};
  std::string want;
  for (const auto &ev : events) {
    set("KVXMSGS", (dir_ / ev.base).string());
    msgClose();
    msgn(ev.number, 1);
    char id[kEvtMessageIdSize];
    evtMessageId(ev.base, ev.number, id);
    want += std::string(id) + "\n";
  }
  msgClose();
  std::string found;
  const std::regex kId(R"re("MESSAGE_ID":"([0-9a-f]{32})")re");
  const std::string lines = readAll(file);
  for (std::sregex_iterator m(lines.begin(), lines.end(), kId), end; m != end; ++m) found += (*m)[1].str() + "\n";
  EXPECT_EQ(found, want) << lines;
}

int64_t g_clock = 1798180150;  // 2026-12-25T06:29:10Z
int32_t g_offset = 3600;
void fakeClock(int64_t *s, int32_t *us) { *s = g_clock, *us = 0; }
int32_t fakeOffset(int64_t) { return g_offset; }

// Local time's offset is asked once a second: one that moved (summer time
// began, the host chose another zone) shows from the next second on.
TEST_F(Destinations, EventFileTimeTakesAMovedOffsetAtTheNextSecond) {
  FakeSys sys;
  sys.api.clockNow = fakeClock;
  sys.api.utcOffset = fakeOffset;
  sys.install();
  const fs::path file = dir_ / "events.log";
  set("KVX_EVENTLOG", "file:" + file.string());
  evtHook(0x4000, 1, "before");
  g_offset = -1800;
  ++g_clock;
  evtHook(0x4000, 2, "after");
  EXPECT_EQ(readAll(file), "2026-12-25T07:29:10.000+01:00 <11>KAVEX[" + kPid +
                               "]: event 1: before\n"
                               "2026-12-25T05:59:11.000-00:30 <11>KAVEX[" +
                               kPid + "]: event 2: after\n");
}

// A real rotation in logrotate's create mode: the events after it are in
// the new file, those before in the rotated one.
TEST_F(Destinations, LogrotateCreateModeGetsTheNextEventsInTheNewFile) {
  std::string logrotate = fs::exists("/usr/sbin/logrotate") ? "/usr/sbin/logrotate" : "";
  if (logrotate.empty()) GTEST_SKIP() << "logrotate is not installed (scripts/deps test installs it)";
  const fs::path file = dir_ / "app.log";
  set("KVX_EVENTLOG", "file:" + file.string());
  std::ofstream(dir_ / "rotate.conf") << file.string() << " {\n  create 0644\n  rotate 2\n  missingok\n}\n";
  evtHook(0x4000, 1, "old");
  std::string out =
      commandOutput(logrotate + " -f -s '" + (dir_ / "state").string() + "' '" + (dir_ / "rotate.conf").string() + "'");
  ASSERT_TRUE(fs::exists(dir_ / "app.log.1")) << out;
  nextSecond();
  evtHook(0x4000, 2, "new");
  EXPECT_EQ(evtUnstamped(readAll(dir_ / "app.log.1")), "<11>KAVEX[" + kPid + "]: event 1: old\n");
  EXPECT_EQ(evtUnstamped(readAll(file)), "<11>KAVEX[" + kPid + "]: event 2: new\n");
}

}  // namespace
}  // namespace kvx::test
#endif
