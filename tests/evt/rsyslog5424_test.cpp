// RFC 5424 events through rsyslog's own parser and over the network: the
// suite starts two private rsyslogd, the first reading its own socket with
// the general parser chain (UseSpecialParser="off") and forwarding with omfwd
// over TCP in octet-counted framing to the second on loopback. The built
// kvxlog sends with KVX_SYSLOG_FORMAT=rfc5424; both daemons must show
// protocol version, MSGID, structured data, APP-NAME, PROCID and the UTF-8
// text intact. Daemons are stopped by their pids, pass or fail.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "daemons.h"
#include "evt/message_id.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(KVX_BINARY_DIR) + "/tools/kvxlog/kvxlog";
const char kFields[] =
    "template(name=\"fields\" type=\"string\" string=\"%protocol-version%|%pri%|%hostname%|%app-name%|"
    "%procid%|%msgid%|%structured-data%|%msg%\\n\")\n"
    // The text without the byte-order mark the library puts before it, as
    // the event log's guide shows it.
    "template(name=\"text\" type=\"string\" string=\"%msg:4:$%\\n\")\n";

// The filter docs/eventlog.md gives for the library's events, as it stands there.
std::string guidesFilter() {
  std::ifstream guide(KVX_SOURCE_DIR "/docs/eventlog.md");
  for (std::string line; std::getline(guide, line);)
    if (line.rfind("if $app-name", 0) == 0) return line;
  return "the guide's filter is missing";
}

class Rsyslog5424 : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string daemon = findProgram("rsyslogd");
    if (daemon.empty()) {
      why_ = "rsyslogd is not installed (Debian package rsyslog; scripts/deps test installs it)";
      return;
    }
    dir_ = makeTempDir("kvx-rfc5424");
    int port = freeLoopbackPort();
    if (dir_.empty() || port < 0) {
      why_ = "no temporary folder or loopback port";
      return;
    }
    fs::create_directories(dir_ / "first");
    fs::create_directories(dir_ / "second");
    std::ofstream(dir_ / "second.conf")
        << "global(workDirectory=\"" << (dir_ / "second").string() << "\")\n"
        << "module(load=\"imtcp\")\n"
        << "input(type=\"imtcp\" address=\"127.0.0.1\" port=\"" << port << "\")\n"
        << kFields << "*.* action(type=\"omfile\" file=\"" << (dir_ / "second.out").string()
        << "\" template=\"fields\")\n";
    std::ofstream(dir_ / "first.conf")
        << "global(workDirectory=\"" << (dir_ / "first").string() << "\")\n"
        << "module(load=\"imuxsock\" SysSock.Use=\"off\")\n"
        << "input(type=\"imuxsock\" Socket=\"" << (dir_ / "log.sock").string()
        << "\" UseSpecialParser=\"off\" ParseHostname=\"on\" RateLimit.Interval=\"0\")\n"
        << kFields << "user.* action(type=\"omfile\" file=\"" << (dir_ / "first.out").string()
        << "\" template=\"fields\")\n"
        << "user.* action(type=\"omfile\" file=\"" << (dir_ / "first.text").string() << "\" template=\"text\")\n"
        // The structured data as rsyslog's own parser of it reads it, and
        // the guide's filter on the library's ending.
        << "module(load=\"mmpstrucdata\")\n"
        << "template(name=\"sd\" type=\"string\" string=\"%$!rfc5424-sd!args@32473!job%|"
           "%$!rfc5424-sd!args@32473!seconds%|%$!rfc5424-sd!source@32473!name%\\n\")\n"
        << "user.* action(type=\"mmpstrucdata\")\n"
        << "user.* action(type=\"omfile\" file=\"" << (dir_ / "first.sd").string() << "\" template=\"sd\")\n"
        << guidesFilter() << " action(type=\"omfile\" file=\"" << (dir_ / "kavex.out").string()
        << "\" template=\"text\")\n"
        << "user.* action(type=\"omfwd\" target=\"127.0.0.1\" port=\"" << port
        << "\" protocol=\"tcp\" TCP_Framing=\"octet-counted\" template=\"RSYSLOG_SyslogProtocol23Format\")\n";
    std::ofstream(dir_ / "msgs.txt") << "codepage\tUTF-8\n7101\t%WCareful with %s. (7101)\n";
    if (waitExit(startProcess({kCli, "catalog", "compile", "msgs.txt", "-o", "kvxmsgs"}, dir_, {}, dir_ / "c.out",
                              dir_ / "c.err")) != 0) {
      why_ = "the test catalog did not compile: " + readAll(dir_ / "c.err");
      return;
    }
    // The receiver first, so the forwarder's first connection finds it.
    second_ = startProcess({daemon, "-n", "-f", (dir_ / "second.conf").string(), "-i", (dir_ / "second.pid").string()},
                           dir_, {}, dir_ / "second.log", dir_ / "second.log");
    if (!eventually([&] { return accepts(port); })) {
      why_ = "the receiving rsyslogd did not listen: " + readAll(dir_ / "second.log");
      return;
    }
    first_ = startProcess({daemon, "-n", "-f", (dir_ / "first.conf").string(), "-i", (dir_ / "first.pid").string()},
                          dir_, {}, dir_ / "first.log", dir_ / "first.log");
    if (!waitForSocket(dir_ / "log.sock", first_))
      why_ = "the forwarding rsyslogd did not open its socket: " + readAll(dir_ / "first.log");
  }

  static void TearDownTestSuite() {
    stopProcess(first_);
    stopProcess(second_);
    first_ = second_ = -1;
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  void SetUp() override {
    if (why_.empty()) return;
    if (std::getenv("KVX_REQUIRE_RSYSLOGD")) FAIL() << why_;
    GTEST_SKIP() << why_;
  }

  // Runs the CLI against the first daemon's socket in RFC 5424; its pid.
  pid_t run(const std::vector<std::string> &args, const std::string &bom = "") {
    std::vector<std::string> argv{kCli};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t pid = startProcess(argv, dir_,
                             {{"KVX_SYSLOG_SOCKET", (dir_ / "log.sock").string()},
                              {"KVX_SYSLOG_FORMAT", "rfc5424"},
                              {"KVX_EVENTLOG", ""},
                              {"KVX_REGISTRY_DIR", (dir_ / "reg").string()},
                              {"KVXMSGS", ""},
                              {"DLC", ""},
                              {"KVX_SYSLOG_BOM", bom}},
                             dir_ / "cli.out", dir_ / "cli.err");
    EXPECT_EQ(waitExit(pid), 0) << readAll(dir_ / "cli.err");
    return pid;
  }

  // The lines of `file` once one ends with `last`, the version number of
  // the structured data written V.
  static std::vector<std::string> linesOnceThere(const fs::path &file, const std::string &last) {
    std::vector<std::string> lines;
    bool there = eventually([&] {
      lines.clear();
      std::stringstream s(readAll(file));
      for (std::string line; std::getline(s, line);) {
        size_t v = line.find("swVersion=\"");
        if (v != std::string::npos) {
          size_t end = line.find('"', v + 11);
          EXPECT_EQ(line.find_first_not_of("0123456789.", v + 11), end) << line;
          line.replace(v + 11, end - v - 11, "V");
        }
        lines.push_back(line);
      }
      return !lines.empty() && lines.back().size() >= last.size() &&
             lines.back().compare(lines.back().size() - last.size(), last.size(), last) == 0;
    });
    EXPECT_TRUE(there) << file << " never showed \"" << last << "\":\n" << readAll(file);
    return lines;
  }

  static inline fs::path dir_;
  static inline pid_t first_ = -1, second_ = -1;
  static inline std::string why_;
};

TEST_F(Rsyslog5424, ParsedByRsyslogAndForwardedIntact) {
  const std::string utf8 = "caf\xc3\xa9 \xe2\x82\xac \"q\" ]";
  pid_t warning = run({"--source", "APP", "--level", "full", "--catalog", "kvxmsgs", "msg", "7101", utf8});
  pid_t literal = run({"--level", "full", "say", "%Gdisk %s full", "sda"});
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  const std::string sd = "[origin software=\"kvxlog\" swVersion=\"V\"][meta sequenceId=\"1\"]";
  const std::string bom = "\xEF\xBB\xBF";
  char id[kEvtMessageIdSize];
  evtMessageId("kvxmsgs", 7101, id);  // a catalog message carries its identity
  const std::vector<std::string> want = {
      "1|12|" + std::string(host) + "|APP_KAVEX|" + std::to_string(warning) + "|7101|" + sd +
          "[event@32473 messageId=\"" + id + "\"]|" + bom +
          "Careful with " + utf8 + ". (7101)",
      "1|11|" + std::string(host) + "|KAVEX|" + std::to_string(literal) + "|0|" + sd + "|" + bom + "disk sda full",
  };
  EXPECT_EQ(linesOnceThere(dir_ / "first.out", "disk sda full"), want);
  EXPECT_EQ(linesOnceThere(dir_ / "second.out", "disk sda full"), want);
}

// KVX_SYSLOG_BOM=0 leaves the mark out of %msg%; with the mark, the
// guide's template shows the text without it.
TEST_F(Rsyslog5424, ByteOrderMarkLeftOutOrSkippedByTheTemplate) {
  run({"--level", "full", "say", "%Wmarked caf\xc3\xa9"});
  run({"--level", "full", "say", "%Wunmarked"}, "0");
  std::vector<std::string> fields;
  for (const std::string &line : linesOnceThere(dir_ / "first.out", "unmarked"))
    if (line.find("marked") != std::string::npos) fields.push_back(line.substr(line.rfind('|') + 1));
  EXPECT_EQ(fields, (std::vector<std::string>{"\xEF\xBB\xBFmarked caf\xc3\xa9", "unmarked"}));
  // The template takes a text without the mark for one with it: "unmarked" loses its first three bytes.
  std::vector<std::string> text = linesOnceThere(dir_ / "first.text", "arked");
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text[text.size() - 2], "marked caf\xc3\xa9");
}

// The named arguments' element and the source's whole name, escaped by the
// RFC's rules, come out of rsyslog's structured-data parser as they went in;
// the guide's filter on the "_KAVEX" ending loads and matches.
TEST_F(Rsyslog5424, StructuredDataParsedAndTheGuidesFilterLoads) {
  run({"--source", "my app]", "--level", "full", "say", "%WBackup %s<job> took %i<seconds> s", "or\"d]e\\rs",
       "42"});
  std::vector<std::string> sd = linesOnceThere(dir_ / "first.sd", "|my app]_KAVEX");
  ASSERT_FALSE(sd.empty());
  EXPECT_EQ(sd.back(), "or\"d]e\\rs|42|my app]_KAVEX");
  EXPECT_EQ(linesOnceThere(dir_ / "kavex.out", " s").back(), "Backup or\"d]e\\rs took 42 s");
}

}  // namespace
}  // namespace kvx::test
#endif
