// Events into a real systemd-journald. A child of the test makes a mount
// namespace of its own (a tmpfs on /run and on /var/log/journal, so nothing
// of the machine's journal is touched), starts journald there with no
// arguments, sends events with nothing in the environment naming a
// destination (so the library picks the journal because it runs), through
// the hook, the platform call (an entry too large for a datagram) and the
// built CLI, and reads them back with journalctl as JSON.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "daemons.h"
#include "evt/evt.h"
#include "evt/message_id.h"
#include "kvxlog.h"
#include "evt/sink.h"
#include "evt/registry_store.h"
#include "support/diag_capture.h"
#include "support/fake_sys.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(KVX_BINARY_DIR) + "/tools/kvxlog/kvxlog";
constexpr int kNoNamespace = 10;

// The string fields of one journalctl JSON line (numbers and byte arrays
// are left out: every field of ours is text).
std::map<std::string, std::string> jsonFields(const std::string &line) {
  std::map<std::string, std::string> fields;
  auto readString = [&](size_t &at, std::string *out) {
    for (++at; at < line.size() && line[at] != '"'; ++at) {
      char c = line[at];
      if (c == '\\' && at + 1 < line.size()) {
        c = line[++at];
        if (c == 'n') c = '\n';
        else if (c == 't') c = '\t';
        else if (c == 'u') {
          *out += static_cast<char>(std::stoi(line.substr(at + 1, 4), nullptr, 16));  // ASCII controls only
          at += 4;
          continue;
        }
      }
      *out += c;
    }
    ++at;
  };
  for (size_t at = line.find('"'); at != std::string::npos && at < line.size(); at = line.find('"', at)) {
    std::string name, value;
    readString(at, &name);
    if (at + 1 < line.size() && line[at] == ':' && line[at + 1] == '"') {
      ++at;
      readString(at, &value);
      fields[name] = value;
    }
  }
  return fields;
}

class Journald : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "journald in a mount namespace of its own needs root";
    journald_ = findProgram("systemd-journald");
    if (journald_.empty() || findProgram("journalctl").empty())
      GTEST_SKIP() << "systemd-journald is not installed (Debian package systemd; scripts/deps test installs it)";
    resetProcessState();
    evtSinkClose();
    dir_ = tempDir();
    std::ofstream(dir_ / "kvxmsgs") << "catalog";
  }
  void TearDown() override {
    evtSinkClose();
    resetProcessState();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // The child's side: a mount namespace of its own with journald up in it
  // (the journal's folders, and the journal's catalogs when asked, on tmpfs).
  pid_t startPrivateJournald(bool catalogs = false) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0)
      _exit(kNoNamespace);
    std::vector<const char *> folders = {"/var/log/journal"};
    if (catalogs) folders.insert(folders.end(), {"/usr/lib/systemd/catalog", "/var/lib/systemd/catalog"});
    struct stat st;
    for (const char *folder : folders)
      if (::stat(folder, &st) == 0 && ::mount("tmpfs", folder, "tmpfs", 0, "mode=0755") != 0) _exit(kNoNamespace);
    pid_t journald = startProcess({journald_}, dir_, {}, dir_ / "journald.out", dir_ / "journald.out");
    if (!waitForSocket("/run/systemd/journal/socket", journald)) _exit(11);
    return journald;
  }

  // journalctl over the private journal with these arguments, into a file.
  int journalctl(std::vector<std::string> args, const char *file) {
    args.insert(args.begin(), {findProgram("journalctl"), "--directory=/run/log/journal", "--all"});
    return waitExit(startProcess(args, dir_, {}, dir_ / file, dir_ / "journalctl.err"));
  }

  // The child's side, in its own namespace: journald up, the events sent,
  // the journal written to journal.json. Never returns.
  [[noreturn]] void sendInNamespace(const std::string &big) {
    pid_t journald = startPrivateJournald();
    for (const char *name : {"KVX_EVENTLOG", "KVX_SYSLOG_SOCKET", "KVX_JOURNAL_SOCKET", "KVX_SYSLOG_FORMAT"})
      ::unsetenv(name);
    ::setenv("KVX_REGISTRY_DIR", (dir_ / "reg").c_str(), 1);
    if (::chdir(dir_.c_str()) != 0) _exit(12);
    evtlevel("full");
    evtsetsrc("APP");
    evtHook(0x100, 7201, "Low disk on /dev/sda1. (7201)");
    evtHook(0, 0, "caf\xe9\nsecond line");
    const char *strings[] = {big.c_str(), " "};
    int sentBig = !evtWrite({.type = kEvtTypeError, .id = 7202, .source = "KAVEX", .count = 2, .strings = strings}).failed;
    int cli = waitExit(startProcess({kCli, "--level", "full", "say", "%Gdisk %s full", "sda"}, dir_,
                                    {{"KVX_REGISTRY_DIR", (dir_ / "reg").string()}}, dir_ / "cli.out",
                                    dir_ / "cli.err"));
    bool there = eventually([&] {
      journalctl({"-o", "json"}, "journal.json");
      return readAll(dir_ / "journal.json").find("disk sda full") != std::string::npos;
    });
    // The queries an operator types: by identifier, and by source and priority.
    journalctl({"-o", "json", "KVX_EVENT_ID=7202"}, "by-id.json");
    journalctl({"-o", "json", "-t", "APP_KAVEX", "-p", "warning"}, "by-source.json");
    stopProcess(journald);
    _exit(!sentBig ? 13 : cli != 0 ? 14 : !there ? 15 : 0);
  }

  fs::path dir_;
  std::string journald_;
};

TEST_F(Journald, EventsArriveWithTheirFieldsAndLargeEntriesWhole) {
  const std::string big(300000, 'b');
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child == 0) sendInNamespace(big);
  int status = waitExit(child);
  if (status == kNoNamespace) GTEST_SKIP() << "no mount namespace can be made here (unshare refused)";
  ASSERT_EQ(status, 0) << "13 big entry refused, 14 CLI failed, 15 never in the journal, 11 no journald: "
                       << readAll(dir_ / "journald.out") << readAll(dir_ / "cli.err")
                       << readAll(dir_ / "journalctl.err");
  std::map<std::string, std::map<std::string, std::string>> byMessage;
  std::stringstream s(readAll(dir_ / "journal.json"));
  for (std::string line; std::getline(s, line);) {
    auto f = jsonFields(line);
    if (f.count("KVX_EVENT_ID")) byMessage[f["MESSAGE"].substr(0, 40)] = f;
  }
  ASSERT_EQ(byMessage.size(), 4u) << readAll(dir_ / "journal.json").substr(0, 4000);
  struct Want {
    std::string message, id, priority, type, identifier;
  } wants[] = {
      {"Low disk on /dev/sda1. (7201)", "7201", "4", "warning", "APP_KAVEX"},
      {"caf\xc3\xa9\nsecond line", "0", "6", "information", "APP_KAVEX"},
      {big, "7202", "3", "error", "KAVEX"},
      {"disk sda full", "0", "3", "error", "KAVEX"},
  };
  auto messagesOf = [&](const char *file) {
    std::vector<std::string> messages;
    std::stringstream q(readAll(dir_ / file));
    for (std::string line; std::getline(q, line);) messages.push_back(jsonFields(line)["MESSAGE"].substr(0, 40));
    return messages;
  };
  EXPECT_EQ(messagesOf("by-id.json"), std::vector<std::string>{big.substr(0, 40)});
  EXPECT_EQ(messagesOf("by-source.json"), std::vector<std::string>{"Low disk on /dev/sda1. (7201)"});
  for (const Want &w : wants) {
    SCOPED_TRACE(w.message.substr(0, 40));
    auto &f = byMessage[w.message.substr(0, 40)];
    EXPECT_EQ(f["MESSAGE"], w.message);
    EXPECT_EQ(f["KVX_EVENT_ID"], w.id);
    EXPECT_EQ(f["PRIORITY"], w.priority);
    EXPECT_EQ(f["KVX_EVENT_TYPE"], w.type);
    EXPECT_EQ(f["SYSLOG_IDENTIFIER"], w.identifier);
    EXPECT_EQ(f["SYSLOG_FACILITY"], "1");
    EXPECT_EQ(f["_TRANSPORT"], "journal");
    EXPECT_EQ(f["SYSLOG_PID"], f["_PID"]);
  }
}

// A catalog message with named arguments, from an application that names
// its source plainly: its fields, its name and its MESSAGE_ID are what an
// operator queries, and journalctl -x explains it from the journal catalog
// the CLI made of the same source.
TEST_F(Journald, CatalogMessagesAreFoundByTheirFieldsAndExplained) {
  std::ofstream(dir_ / "bk.txt") << "20001:BackupDone\tBackup %s<job> took %i<seconds> seconds%L\n"
                                    "#| The nightly backup of @JOB@ is done.\n"
                                    "#|Defined-By: bk\n";
  ASSERT_EQ(waitExit(startProcess({kCli, "catalog", "compile", "bk.txt", "-o", "bk"}, dir_, {}, dir_ / "cli.out",
                                  dir_ / "cli.err")),
            0)
      << readAll(dir_ / "cli.err");
  ASSERT_EQ(waitExit(startProcess({kCli, "catalog", "journal", "bk.txt", "-o", "bk.catalog"}, dir_, {},
                                  dir_ / "cli.out", dir_ / "cli.err")),
            0)
      << readAll(dir_ / "cli.err");
  char id[kEvtMessageIdSize];
  evtMessageId("bk", 20001, id);
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    pid_t journald = startPrivateJournald(true);
    fs::copy_file(dir_ / "bk.catalog", "/usr/lib/systemd/catalog/bk.catalog");
    if (waitExit(startProcess({findProgram("journalctl"), "--update-catalog"}, dir_, {}, dir_ / "update.out",
                              dir_ / "update.err")) != 0)
      _exit(16);
    for (const char *name : {"KVX_EVENTLOG", "KVX_SYSLOG_SOCKET", "KVX_JOURNAL_SOCKET", "KVX_SYSLOG_FORMAT"})
      ::unsetenv(name);
    ::setenv("KVX_REGISTRY_DIR", (dir_ / "reg").c_str(), 1);
    ::setenv("KVXMSGS", (dir_ / "bk").c_str(), 1);
    ::setenv("KVX_SYSLOG_IDENTIFIER", "plain", 1);
    msgClose();
    evtsetsrc("bk");
    evtsetfield("request", "r-1");
    msgn(20001, "orders", 42);
    bool there = eventually([&] {
      journalctl({"-o", "json", "JOB=orders"}, "by-job.json");
      return !readAll(dir_ / "by-job.json").empty();
    });
    journalctl({"-o", "json", "KVX_EVENT_NAME=BackupDone"}, "by-name.json");
    journalctl({"-o", "json", std::string("MESSAGE_ID=") + id}, "by-id.json");
    journalctl({"-o", "json", "-t", "bk"}, "by-tag.json");
    journalctl({"-x", "-t", "bk"}, "explained.txt");
    stopProcess(journald);
    _exit(there ? 0 : 15);
  }
  int status = waitExit(child);
  if (status == kNoNamespace) GTEST_SKIP() << "no mount namespace can be made here (unshare refused)";
  ASSERT_EQ(status, 0) << "15 never in the journal, 16 no catalog update: " << readAll(dir_ / "journald.out")
                       << readAll(dir_ / "update.err") << readAll(dir_ / "journalctl.err");
  for (const char *file : {"by-job.json", "by-name.json", "by-id.json", "by-tag.json"}) {
    SCOPED_TRACE(file);
    std::stringstream q(readAll(dir_ / file));
    std::vector<std::map<std::string, std::string>> found;
    for (std::string line; std::getline(q, line);) found.push_back(jsonFields(line));
    ASSERT_EQ(found.size(), 1u) << readAll(dir_ / file);
    auto &f = found[0];
    EXPECT_EQ(f["MESSAGE"], "Backup orders took 42 seconds");
    EXPECT_EQ(f["JOB"], "orders");
    EXPECT_EQ(f["SECONDS"], "42");
    EXPECT_EQ(f["REQUEST"], "r-1");
    EXPECT_EQ(f["KVX_EVENT_NAME"], "BackupDone");
    EXPECT_EQ(f["MESSAGE_ID"], id);
    EXPECT_EQ(f["SYSLOG_IDENTIFIER"], "bk");
    EXPECT_EQ(f["KVX_EVENT_SOURCE"], "bk_KAVEX");
  }
  std::string explained = readAll(dir_ / "explained.txt");
  EXPECT_NE(explained.find("Subject: Backup orders took 42 seconds"), std::string::npos) << explained;
  EXPECT_NE(explained.find("The nightly backup of orders is done."), std::string::npos) << explained;
}

}  // namespace
}  // namespace kvx::test
#endif
