// The sinks to a central collector against a real rsyslogd on loopback,
// started by the suite with its own configuration, port and files: imtcp,
// imtcp with TLS (a CA and certificates made here with certtool) and
// imrelp. In each run the collector is stopped and started again halfway
// through 10,000 events: RELP loses none, TCP and TLS lose only what they
// count. A stopped collector costs the caller nothing and its loss is
// counted. Daemons are stopped by their pids, pass or fail.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "daemons.h"
#include "evt/evt.h"
#include "evt/evt_internal.h"
#include "evt/remote.h"
#include "evt/sink.h"
#include "support/test_env.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;

constexpr int kEvents = 10000;

// What one collector run wrote: the events by number, and the lost counts its records told.
struct Arrivals {
  std::multiset<int> events;
  uint64_t lost = 0;
};

Arrivals arrivals(const fs::path &file) {
  Arrivals a;
  std::stringstream s(readAll(file));
  for (std::string line; std::getline(s, line);) {
    size_t at = line.find("event #");
    if (at != std::string::npos) a.events.insert(std::atoi(line.c_str() + at + 7));
    else if ((at = line.find(" events were lost")) != std::string::npos) {
      size_t digits = at;
      while (digits > 0 && std::isdigit(static_cast<unsigned char>(line[digits - 1]))) --digits;
      a.lost += std::strtoull(line.c_str() + digits, nullptr, 10);
    }
  }
  return a;
}

// The collector's configuration as docs/collector.md gives it, for `name`.
std::string documented(const std::string &name) {
  std::string doc = readAll(fs::path(KVX_SOURCE_DIR) / "docs" / "collector.md");
  size_t at = doc.find("# collector: " + name + "\n");
  if (at == std::string::npos) return "";
  return doc.substr(at, doc.find("```", at) - at);
}

// Makes a CA and a server certificate for localhost and 127.0.0.1 in dir with certtool; "" or what failed.
std::string makeCertificates(const fs::path &dir, const std::string &prefix) {
  std::string certtool = findProgram("certtool");
  if (certtool.empty()) return "certtool is not installed (Debian package gnutls-bin)";
  std::ofstream(dir / (prefix + "ca.tmpl")) << "cn = \"kvxlog test CA\"\nca\ncert_signing_key\nexpiration_days = 2\n";
  std::ofstream(dir / (prefix + "server.tmpl"))
      << "cn = \"localhost\"\ndns_name = \"localhost\"\nip_address = \"127.0.0.1\"\n"
         "tls_www_server\nencryption_key\nsigning_key\nexpiration_days = 2\n";
  std::string p = (dir / prefix).string();
  std::vector<std::vector<std::string>> steps = {
      {certtool, "--generate-privkey", "--outfile", p + "ca-key.pem"},
      {certtool, "--generate-self-signed", "--load-privkey", p + "ca-key.pem", "--template", p + "ca.tmpl", "--outfile",
       p + "ca.pem"},
      {certtool, "--generate-privkey", "--outfile", p + "server-key.pem"},
      {certtool, "--generate-certificate", "--load-privkey", p + "server-key.pem", "--load-ca-certificate",
       p + "ca.pem", "--load-ca-privkey", p + "ca-key.pem", "--template", p + "server.tmpl", "--outfile",
       p + "server.pem"},
  };
  for (const auto &step : steps)
    if (waitExit(startProcess(step, dir, {}, dir / "certtool.out", dir / "certtool.out")) != 0)
      return "certtool failed: " + readAll(dir / "certtool.out");
  return "";
}

EvtStatus send(int n) {
  std::string text = "event #" + std::to_string(n);
  const char *strings[] = {text.c_str()};
  return evtWrite({.type = 4, .id = 1000, .source = "KAVEX", .count = 1, .strings = strings});
}

class Collector : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    daemon_ = findProgram("rsyslogd");
    dir_ = makeTempDir("kvx-collector");
    if (daemon_.empty()) why_ = "rsyslogd is not installed (Debian package rsyslog; scripts/deps test installs it)";
    else if (dir_.empty()) why_ = "no temporary folder";
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  void SetUp() override {
    if (why_.empty()) return;
    if (std::getenv("KVX_REQUIRE_RSYSLOGD")) FAIL() << why_;
    GTEST_SKIP() << why_;
  }
  void TearDown() override {
    evtSinkClose();
    stopProcess(pid_);
  }

  // Writes the documented configuration of one collector, on a port and in a folder of its own.
  bool configure(const std::string &name) {
    std::string input = documented(name);
    port_ = freeLoopbackPort();
    run_ = dir_ / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(run_ / "work");
    for (size_t at; (at = input.find("PORT")) != std::string::npos;) input.replace(at, 4, std::to_string(port_));
    for (size_t at; (at = input.find("DIR")) != std::string::npos;) input.replace(at, 3, run_.string());
    std::ofstream(run_ / "rsyslog.conf")
        << "global(workDirectory=\"" << (run_ / "work").string() << "\")\n"
        << input << "template(name=\"t\" type=\"string\" string=\"%msgid%|%structured-data%|%msg%\\n\")\n"
        << "*.* action(type=\"omfile\" file=\"" << (run_ / "out").string() << "\" template=\"t\")\n";
    return port_ > 0 && !input.empty();
  }
  // Whether rsyslog has a module of this name.
  static bool hasModule(const char *name) {
    for (const char *dir : {"/usr/lib/x86_64-linux-gnu/rsyslog", "/usr/lib/i386-linux-gnu/rsyslog", "/usr/lib/rsyslog"})
      if (fs::exists(fs::path(dir) / (std::string(name) + ".so"))) return true;
    return false;
  }
  bool start() {
    pid_ = startProcess({daemon_, "-n", "-f", (run_ / "rsyslog.conf").string(), "-i", (run_ / "pid").string()}, run_,
                        {}, run_ / "log", run_ / "log");
    return eventually([&] { return accepts(port_); });
  }
  void stop() {
    stopProcess(pid_);
    pid_ = -1;
  }
  std::string url(const char *scheme) const { return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_); }

  // 10,000 events with the collector restarted after the first half; what arrived.
  Arrivals runThroughRestart(const std::string &url) {
    EnvVar log("KVX_EVENTLOG", url.c_str());
    EnvVar drain("KVX_REMOTE_DRAIN_MS", "20000");
    evtConfigChanged();
    for (int i = 0; i < kEvents; ++i) {
      EXPECT_FALSE(send(i).failed) << i;
      // A steady 1,000 a second: what a stopping collector took and never read
      // (no sender can see it) stays well inside the bound under load.
      if (i % 5 == 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (i == kEvents / 2) {
        stop();
        EXPECT_TRUE(start()) << readAll(run_ / "log");
      }
    }
    evtSinkClose();  // drains
    std::string last = "event #" + std::to_string(kEvents - 1);
    EXPECT_TRUE(eventually([&] { return readAll(run_ / "out").find(last) != std::string::npos; }))
        << "the last event never arrived";
    stop();
    return arrivals(run_ / "out");
  }

  static inline std::string daemon_, why_;
  static inline fs::path dir_;
  fs::path run_;
  int port_ = -1;
  pid_t pid_ = -1;
};

// Arrivals and the lost count the records told make up the run, within
// 0.5%; no event arrives twice.
void expectCounted(const Arrivals &a) {
  std::set<int> unique(a.events.begin(), a.events.end());
  EXPECT_EQ(unique.size(), a.events.size()) << "an event arrived twice";
  double total = static_cast<double>(unique.size() + a.lost);
  EXPECT_NEAR(total, kEvents, kEvents * 0.005) << unique.size() << " arrived, " << a.lost << " counted lost";
  EXPECT_TRUE(unique.count(kEvents - 1));
}

TEST_F(Collector, TcpLosesOnlyWhatItCountsThroughARestart) {
  ASSERT_TRUE(configure("tcp"));
  ASSERT_TRUE(start()) << readAll(run_ / "log");
  expectCounted(runThroughRestart(url("tcp")));
}

// A program that logs one event and returns from main gets it to the
// collector: the exit drains the queue.
TEST_F(Collector, TheExitOfAProgramDrainsItsQueue) {
  ASSERT_TRUE(configure("tcp"));
  ASSERT_TRUE(start()) << readAll(run_ / "log");
  const std::string cli = std::string(KVX_BINARY_DIR) + "/tools/kvxlog/kvxlog";
  pid_t pid = startProcess({cli, "--level", "full", "say", "%Gsent at exit"}, run_,
                           {{"KVX_EVENTLOG", url("tcp")}, {"KVX_REGISTRY_DIR", (run_ / "reg").string()}},
                           run_ / "cli.out", run_ / "cli.err");
  EXPECT_EQ(waitExit(pid), 0) << readAll(run_ / "cli.err");
  EXPECT_TRUE(eventually([&] { return readAll(run_ / "out").find("sent at exit") != std::string::npos; }))
      << readAll(run_ / "cli.err");
}

TEST_F(Collector, RelpLosesNothingThroughARestart) {
  if (!KVX_HAVE_RELP) GTEST_SKIP() << "this build has no relp:// sink (built without librelp)";
  if (!hasModule("imrelp")) GTEST_SKIP() << "rsyslog has no imrelp (Debian package rsyslog-relp)";
  ASSERT_TRUE(configure("relp"));
  ASSERT_TRUE(start()) << readAll(run_ / "log");
  Arrivals a = runThroughRestart(url("relp"));
  std::set<int> unique(a.events.begin(), a.events.end());
  EXPECT_EQ(unique.size(), static_cast<size_t>(kEvents));
  EXPECT_EQ(a.events.size(), static_cast<size_t>(kEvents)) << "an event arrived twice";
  EXPECT_EQ(a.lost, 0u);
}

TEST_F(Collector, TlsLosesOnlyWhatItCountsThroughARestart) {
  if (!KVX_HAVE_TLS) GTEST_SKIP() << "this build has no tls:// sink (built without GnuTLS)";
  if (!hasModule("lmnsd_gtls")) GTEST_SKIP() << "rsyslog has no TLS driver (Debian package rsyslog-gnutls)";
  ASSERT_TRUE(configure("tls"));
  std::string failed = makeCertificates(run_, "");
  if (!failed.empty()) GTEST_SKIP() << failed;
  ASSERT_TRUE(start()) << readAll(run_ / "log");
  EnvVar ca("KVX_TLS_CA_FILE", (run_ / "ca.pem").c_str());
  expectCounted(runThroughRestart(url("tls")));
}

// A collector whose certificate chains to a CA the client does not trust
// gets nothing; the handshake's failure is said once with its reason, and
// close counts every event.
TEST_F(Collector, TlsRefusesAnUntrustedCollectorInWords) {
  if (!KVX_HAVE_TLS) GTEST_SKIP() << "this build has no tls:// sink (built without GnuTLS)";
  if (!hasModule("lmnsd_gtls")) GTEST_SKIP() << "rsyslog has no TLS driver (Debian package rsyslog-gnutls)";
  ASSERT_TRUE(configure("tls"));
  std::string failed = makeCertificates(run_, "");
  if (failed.empty()) failed = makeCertificates(run_, "other-");
  if (!failed.empty()) GTEST_SKIP() << failed;
  ASSERT_TRUE(start()) << readAll(run_ / "log");
  EnvVar ca("KVX_TLS_CA_FILE", (run_ / "other-ca.pem").c_str());
  std::string where = url("tls");
  EnvVar log("KVX_EVENTLOG", where.c_str());
  EnvVar drain("KVX_REMOTE_DRAIN_MS", "200");
  evtConfigChanged();
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    ASSERT_FALSE(send(i).failed);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // attempts fail meanwhile
  }
  evtSinkClose();
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("cannot be reached (TLS handshake with 127.0.0.1:" + std::to_string(port_) +
                      " failed: The certificate is NOT trusted."),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("cannot be reached"), said.rfind("cannot be reached")) << "said more than once: " << said;
  EXPECT_NE(said.find("3 events were not sent to " + where), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(run_ / "out")) << "an untrusted collector got events";
}

// With nobody listening the caller's 10,000 events take no network time:
// what fits is queued, the rest counted, and close tells every one.
TEST_F(Collector, StoppedCollectorCostsTheCallerNothingAndTheLossIsCounted) {
  int port = freeLoopbackPort();
  std::string where = "tcp://127.0.0.1:" + std::to_string(port);
  EnvVar log("KVX_EVENTLOG", where.c_str());
  EnvVar queue("KVX_REMOTE_QUEUE", "65536");
  EnvVar drain("KVX_REMOTE_DRAIN_MS", "300");
  evtConfigChanged();
  auto began = std::chrono::steady_clock::now();
  for (int i = 0; i < kEvents; ++i) ASSERT_FALSE(send(i).failed);
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20));  // a hang, not a speed
  EvtRemoteCounts c = evtRemoteCounts();
  EXPECT_GT(c.lost, 0u);
  EXPECT_EQ(c.queued + c.lost, static_cast<uint64_t>(kEvents));
  testing::internal::CaptureStderr();
  evtSinkClose();
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("10000 events were not sent to " + where + " in the 300 ms given at close"), std::string::npos)
      << said;
}

// A build without GnuTLS or librelp keeps the sink's name: naming it says
// in words that this build has none; a build with them opens it.
TEST(CollectorSinks, ABuildWithoutTheLibraryNamesTheMissingSink) {
  struct Case {
    const char *url;
    bool built;
    const char *words;
  };
  const Case cases[] = {
      {"tcp://127.0.0.1:9", true, ""},
      {"tls://127.0.0.1:9", KVX_HAVE_TLS, "this build of kvxlog has no TLS sink (it was built without GnuTLS)"},
      {"relp://127.0.0.1:9", KVX_HAVE_RELP, "this build of kvxlog has no RELP sink (it was built without librelp)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.url);
    EnvVar log("KVX_EVENTLOG", c.url);
    EnvVar drain("KVX_REMOTE_DRAIN_MS", "0");
    evtConfigChanged();
    EvtStatus status = send(1);
    std::string said = g_evt.sink.why;  // the words the hook tells once
    evtSinkClose();
    EXPECT_EQ(status.failed, !c.built);
    if (!c.built) {
      EXPECT_TRUE(status.opening);
      EXPECT_NE(said.find(c.words), std::string::npos) << said;
    }
  }
}

// Values that name no HOST:PORT are refused in words when the destination opens.
TEST(CollectorSinks, AUrlWithoutHostAndPortIsRefusedInWords) {
  for (const char *url : {"tcp://", "tcp://host", "tcp://host:", "tcp://:514", "tcp://host:0", "tcp://host:65536",
                          "tcp://host:51x", "tcp://::1:514", "tcp://[::1:514"}) {
    SCOPED_TRACE(url);
    EnvVar log("KVX_EVENTLOG", url);
    evtConfigChanged();
    EvtStatus status = send(1);
    std::string said = g_evt.sink.why;
    evtSinkClose();
    EXPECT_TRUE(status.failed && status.opening);
    EXPECT_NE(said.find(std::string("KVX_EVENTLOG=\"") + url + "\" names no HOST:PORT"), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace kvx::test
#endif
