// Events through a real system logger: the suite starts rsyslogd with a
// configuration of its own (its own socket, output file and pid file, nothing
// of the system's), runs the built kvxlog at each level, and reads back what
// the logger wrote: severity, facility, tag with the process id, and text.
// The daemon is stopped by its pid and its folder removed, pass or fail.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "daemons.h"
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kvx::test {
namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(KVX_BINARY_DIR) + "/tools/kvxlog/kvxlog";

// One message sent by the CLI, and what the logger must show for it.
struct Sent {
  std::string text;     // the event text: the line the CLI printed, line breaks as spaces
  int severity;         // -1: must not be logged
  std::string tag;      // SOURCE[PID]:
  unsigned id;
};

// One logger per suite; every test adds its messages and then waits for a
// last message of its own, which the logger writes after all earlier ones.
class Syslogd : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string daemon = findProgram("rsyslogd");
    if (daemon.empty()) {
      why_ = "rsyslogd is not installed (Debian package rsyslog; scripts/deps test installs it)";
      return;
    }
    char tmpl[] = "/tmp/kvx-syslogd.XXXXXX";
    if (!::mkdtemp(tmpl)) {
      why_ = "no temporary folder";
      return;
    }
    dir_ = tmpl;
    std::ofstream(dir_ / "rsyslog.conf")
        << "global(workDirectory=\"" << dir_.string() << "\")\n"
        << "module(load=\"imuxsock\" SysSock.Use=\"off\")\n"
        << "input(type=\"imuxsock\" Socket=\"" << (dir_ / "log.sock").string()
        << "\" RateLimit.Interval=\"0\")\n"
        << "template(name=\"kvx\" type=\"string\" "
           "string=\"%syslogseverity%|%syslogfacility%|%pri%|%syslogtag%|%msg%\\n\")\n"
        << "user.* action(type=\"omfile\" file=\"" << (dir_ / "out.log").string() << "\" template=\"kvx\")\n";
    // Our catalog, found by the event-log set-up in the CLI's current folder.
    std::ofstream(dir_ / "msgs.txt") << "codepage\tISO8859-1\n"
                                     << "7001\tPlain note %s. (7001)\n"
                                     << "7002\t%WCareful with %s. (7002)\n"
                                     << "7003\t%LLogged %s. (7003)\n"
                                     << "7004\t%GFailed %s. (7004)\n";
    pid_t c = startProcess({kCli, "catalog", "compile", "msgs.txt", "-o", "kvxmsgs"}, dir_, {}, dir_ / "c.out",
                    dir_ / "c.err");
    int status = 0;
    if (c < 0 || ::waitpid(c, &status, 0) != c || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      why_ = "the test catalog did not compile: " + readAll(dir_ / "c.err");
      return;
    }
    daemon_ = startProcess({daemon, "-n", "-f", (dir_ / "rsyslog.conf").string(), "-i", (dir_ / "rsyslogd.pid").string()},
                    dir_, {}, dir_ / "rsyslogd.out", dir_ / "rsyslogd.out");
    // Ready once its socket is there: datagrams queue until it reads them.
    if (!waitForSocket(dir_ / "log.sock", daemon_)) {
      daemon_ = -1;
      why_ = "rsyslogd did not open its socket: " + readAll(dir_ / "rsyslogd.out");
    }
  }

  static void TearDownTestSuite() {
    stopProcess(daemon_);
    daemon_ = -1;
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  void SetUp() override {
    if (why_.empty()) return;
    // scripts/test installs the daemon and asks for this suite; by hand it may be missing.
    if (std::getenv("KVX_REQUIRE_RSYSLOGD")) FAIL() << why_;
    GTEST_SKIP() << why_;
  }

  // Runs the CLI with the logger's socket; what it printed, its pid.
  std::string run(const std::vector<std::string> &args, pid_t *pid) {
    std::vector<std::string> argv{kCli};
    argv.insert(argv.end(), args.begin(), args.end());
    *pid = startProcess(argv, dir_,
                 {{"KVX_SYSLOG_SOCKET", (dir_ / "log.sock").string()}, {"KVX_EVENTLOG", ""},
                  {"KVX_REGISTRY_DIR", (dir_ / "reg").string()}, {"KVXMSGS", ""}, {"DLC", ""}},
                 dir_ / "cli.out", dir_ / "cli.err");
    int status = 0;
    EXPECT_EQ(::waitpid(*pid, &status, 0), *pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "kvxlog failed: " << readAll(dir_ / "cli.err");
    EXPECT_EQ(readAll(dir_ / "cli.err"), "");
    std::string out = readAll(dir_ / "cli.out");
    if (!out.empty() && out.back() == '\n') out.pop_back();
    for (char &ch : out)
      if (ch == '\n') ch = ' ';
    return out;
  }

  // The lines the logger wrote, by text, once `last` (sent after all the
  // others) is there.
  std::map<std::string, std::vector<std::string>> logged(const std::string &last) {
    pid_t pid;
    run({"--level", "full", "say", last}, &pid);
    std::map<std::string, std::vector<std::string>> lines;
    for (int i = 0; i < 200; ++i) {
      lines.clear();
      std::stringstream s(readAll(dir_ / "out.log"));
      for (std::string line; std::getline(s, line);) {
        // SEVERITY|FACILITY|PRI|TAG| event ID: TEXT
        size_t text = line.find(": ", line.find("| event "));
        if (text != std::string::npos) lines[line.substr(text + 2)].push_back(line);
      }
      if (lines.count(last)) return lines;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the logger never wrote \"" << last << "\"; it wrote:\n" << readAll(dir_ / "out.log");
    return lines;
  }

  void check(const std::vector<Sent> &sent, const std::string &last) {
    auto lines = logged(last);
    for (const Sent &m : sent) {
      auto it = lines.find(m.text);
      if (m.severity < 0) {
        EXPECT_TRUE(it == lines.end()) << "logged although filtered out: " << it->second[0];
        continue;
      }
      ASSERT_NE(it, lines.end()) << "not logged: " << m.text;
      ASSERT_EQ(it->second.size(), 1u) << m.text;
      const std::string want = std::to_string(m.severity) + "|1|" + std::to_string(8 + m.severity) + "|" + m.tag +
                               "| event " + std::to_string(m.id) + ": " + m.text;
      EXPECT_EQ(it->second[0], want);
    }
  }

  static inline fs::path dir_;
  static inline pid_t daemon_ = -1;
  static inline std::string why_;
};

const char *const kLevels[] = {"none", "brief", "normal", "full"};

std::string tagOf(const std::string &source, pid_t pid) {
  return source + "[" + std::to_string(pid) + "]:";
}

// Literal formats (msgd) of every kind at every level: severity by kind, or
// nothing as the level filters it.
TEST_F(Syslogd, LiteralMessagesAtEachLevel) {
  struct Kind {
    const char *name, *directives;
    int severity[4];  // none, brief, normal, full
  } kinds[] = {
      {"plain", "", {-1, -1, -1, 6}},
      {"warning", "%W", {-1, 4, 4, 4}},
      {"log", "%L", {-1, -1, 6, 6}},
      {"error", "%G", {-1, 3, 3, 3}},
      {"quiet-error", "%g", {-1, 3, 3, 3}},
      {"warning-error", "%W%G", {-1, 4, 4, 4}},
      {"console-log", "%B", {-1, -1, 6, 6}},
  };
  std::vector<Sent> sent;
  for (int l = 0; l < 4; ++l) {
    for (const Kind &k : kinds) {
      pid_t pid;
      std::string format = std::string(k.directives) + "say at " + kLevels[l] + ", " + k.name + " %s";
      std::string text = run({"--level", kLevels[l], "say", format, "here"}, &pid);
      sent.push_back({text, k.severity[l], tagOf("KAVEX", pid), 0});
    }
  }
  check(sent, "last of the literal messages");
}

// Catalog messages (msgn) carry their number as the event identifier.
TEST_F(Syslogd, CatalogMessagesAtEachLevelCarryTheirNumber) {
  const int severity[4][4] = {
      // 7001 plain, 7002 warning, 7003 log, 7004 error
      {-1, -1, -1, -1}, {-1, 4, -1, 3}, {-1, 4, 6, 3}, {6, 4, 6, 3}};
  std::vector<Sent> sent;
  for (int l = 0; l < 4; ++l) {
    for (unsigned n = 7001; n <= 7004; ++n) {
      pid_t pid;
      std::string text = run({"--level", kLevels[l], "--catalog", "kvxmsgs", "msg", std::to_string(n),
                              std::string("msg at ") + kLevels[l]}, &pid);
      EXPECT_NE(text.find(std::string("(").append(std::to_string(n)).append(")")), std::string::npos) << text;
      sent.push_back({text, severity[l][n - 7001], tagOf("KAVEX", pid), n});
    }
  }
  check(sent, "last of the catalog messages");
}

// A source of the caller's goes into the tag; a line break in the text
// arrives as a space, so the event is one log line.
TEST_F(Syslogd, SourceNameAndLineBreaks) {
  pid_t pid;
  std::string text = run({"--source", "APP", "--level", "normal", "say", "%Lfirst line%rsecond line"}, &pid);
  EXPECT_EQ(text, "first line second line");
  check({{text, 6, tagOf("APP_KAVEX", pid), 0}}, "last of the source test");
}

}  // namespace
}  // namespace kvx::test
#endif
