// The Linux registry store and the event file, for real: key files read back
// from a temporary store, both through the store's calls and through the whole
// hook; a syslog socket of the test's own; links planted in the store, stores
// that cannot be used and over-long source names.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "evt/evt.h"
#include "kvxlog.h"
#include "diag/msgids.h"
#include "support/diag_capture.h"
#include "support/fake_sys.h"
#include "evt/sink.h"
#include "evt/registry_store.h"
#include "evt/event_file.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;

// A datagram socket bound in a temporary folder, as the system logger has.
class SyslogSocket {
 public:
  explicit SyslogSocket(const std::string &path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    timeval tv{2, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~SyslogSocket() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  bool bound() const { return bound_; }
  std::string receive() {
    char buf[20000];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    return n < 0 ? "(nothing)" : std::string(buf, static_cast<size_t>(n));
  }

 private:
  std::string path_;
  int fd_;
  bool bound_;
};

struct Failure {
  int id;
  uint32_t code;
  std::string text;
  bool operator==(const Failure &) const = default;
};
std::vector<Failure> g_failures;
void recordFailure(int id, uint32_t code, const char *text) { g_failures.push_back({id, code, text}); }

// A fresh process in a temporary folder that holds the catalog, with a
// registry store of its own.
class PosixEvt : public testing::Test {
 protected:
  void SetUp() override {
    resetProcessState();
    evtStoreResetForTests();
    dir_ = tempDir();
    old_ = fs::current_path();
    fs::current_path(dir_);
    std::ofstream(dir_ / "kvxmsgs") << "catalog";
    store_ = std::make_unique<EnvVar>("KVX_REGISTRY_DIR", (dir_ / "reg").c_str());
    g_failures.clear();
    captureEvtFailures(recordFailure);
  }
  void TearDown() override {
    fs::current_path(old_);
    store_.reset();
    resetProcessState();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path keyFile(const std::string &source) const {
    return dir_ / "reg/SYSTEM/CurrentControlSet/Services/EventLog/Application" / (source + ".reg");
  }
  fs::path dir_, old_;
  std::unique_ptr<EnvVar> store_;
};

std::string pidText() { return std::to_string(::getpid()); }

TEST_F(PosixEvt, EventsGoToTheSyslogSocketWithSeverityTagAndIdentifier) {
  std::string sock = (dir_ / "log.sock").string();
  SyslogSocket logger(sock);
  ASSERT_TRUE(logger.bound());
  EnvVar socketVar("KVX_SYSLOG_SOCKET", sock.c_str());
  EnvVar noFile("KVX_EVENTLOG", nullptr);
  evtlevel("full");
  evtsetsrc("APP");
  evtHook(0x4000, 42, "disk full");
  EXPECT_EQ(logger.receive(), "<11>APP_KAVEX[" + pidText() + "]: event 42: disk full");
  evtHook(0x100, 7, "careful\nnow");
  EXPECT_EQ(logger.receive(), "<12>APP_KAVEX[" + pidText() + "]: event 7: careful now");
  evtHook(0, 0, "for information");
  EXPECT_EQ(logger.receive(), "<14>APP_KAVEX[" + pidText() + "]: event 0: for information");
  EXPECT_TRUE(g_failures.empty());
}

// Each misconfiguration of the destination is told once in a hundred events:
// its message, and one line of words with the variable, its value or the
// path and the system's reason. Names of destinations are taken in any case;
// "none" keeps events nowhere without a word.
TEST_F(PosixEvt, MisconfiguredDestinationIsToldOnceInWords) {
  fs::create_directories(dir_ / "folder");
  std::string sock = (dir_ / "log.sock").string();
  SyslogSocket logger(sock);
  ASSERT_TRUE(logger.bound());
  struct Case {
    std::string log, socket;  // KVX_EVENTLOG, KVX_SYSLOG_SOCKET
    uint32_t code;            // 0: delivered
    std::string words;
  };
  const Case cases[] = {
      {"", (dir_ / "nobody.sock").string(), 2,
       "kvxlog: syslog (local form) " + (dir_ / "nobody.sock").string() + ": No such file or directory; "},
      {"jounral", sock, 87, "kvxlog: KVX_EVENTLOG=\"jounral\" is not one of file:PATH, tcp://, tls:// or relp://HOST:PORT, syslog, journal, none; "},
      {"SYSLOG ", sock, 87, "kvxlog: KVX_EVENTLOG=\"SYSLOG \" is not one of"},
      {"file:" + (dir_ / "folder").string(), sock, 5,
       "kvxlog: event file " + (dir_ / "folder").string() + ": Is a directory; "},
      {"file:" + (dir_ / "missing/ev.log").string(), sock, 2,
       "kvxlog: event file " + (dir_ / "missing/ev.log").string() + ": No such file or directory; "},
      {"SysLog", sock, 0, ""},
      {"None", (dir_ / "nobody.sock").string(), 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.log);
    resetProcessState();
    g_failures.clear();
    captureEvtFailures(recordFailure);
    EnvVar log("KVX_EVENTLOG", c.log.c_str());
    EnvVar socketVar("KVX_SYSLOG_SOCKET", c.socket.c_str());
    testing::internal::CaptureStderr();
    int received = 0;
    for (int i = 1; i <= 100; ++i) {
      evtHook(0x4000, i, "x");
      if (c.log == "SysLog") received += logger.receive() != "(nothing)";
    }
    std::string words = testing::internal::GetCapturedStderr();
    if (c.code) {
      EXPECT_EQ(g_failures, (std::vector<Failure>{{kMsgEvtOpen, c.code, "KAVEX"}}));
      EXPECT_EQ(words.rfind(c.words, 0), 0u) << words;
      EXPECT_EQ(words.find('\n'), words.size() - 1) << "said more than once: " << words;
    } else {
      EXPECT_TRUE(g_failures.empty());
      EXPECT_EQ(words, "");
    }
    if (c.log == "SysLog") { EXPECT_EQ(received, 100); }
  }
  // Mended, the next event goes through and the count of the lost is told.
  std::string missing = "file:" + (dir_ / "missing/ev.log").string();
  auto log = std::make_unique<EnvVar>("KVX_EVENTLOG", missing.c_str());
  testing::internal::CaptureStderr();
  for (int i = 1; i <= 3; ++i) evtHook(0x4000, i, "x");
  log.reset();
  log = std::make_unique<EnvVar>("KVX_EVENTLOG", ("file:" + (dir_ / "folder/ev.log").string()).c_str());
  evtHook(0x4000, 4, "y");
  std::string words = testing::internal::GetCapturedStderr();
  EXPECT_EQ(words.substr(words.find('\n') + 1), "kvxlog: 3 events were not delivered (event file " +
                                                    (dir_ / "missing/ev.log").string() +
                                                    ": No such file or directory); events are delivered again\n");
  EXPECT_EQ(evtUnstamped(readAll(dir_ / "folder/ev.log")), "<11>KAVEX[" + pidText() + "]: event 4: y\n");
}

TEST_F(PosixEvt, SetUpRegistersInTheStoreAndEventsAppendToTheFile) {
  EnvVar file("KVX_EVENTLOG", ("file:" + (dir_ / "events.log").string()).c_str());
  evtHook(0x4000, 5, "first");
  evtHook(0x2000, 6, "second");
  evtHook(0, 7, "not at normal");
  EXPECT_EQ(evtUnstamped(readAll(dir_ / "events.log")),
            "<11>KAVEX[" + pidText() + "]: event 5: first\n<14>KAVEX[" + pidText() + "]: event 6: second\n");
  const std::string expected =
      "; kvxlog registry key\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\KAVEX]\n"
      ";class=\"KvxEventLogger\"\n"
      "\"EventMessageFile\"=expand:\"" +
      (dir_ / "kvxmsgs").string() +
      "\"\n"
      "\"TypesSupported\"=dword:00000007\n"
      "\"ZRB\"=dword:00000010\n";
  EXPECT_EQ(readAll(keyFile("KAVEX")), expected);
  // A later process rewrites the three values in place of the old ones.
  resetProcessState();
  captureEvtFailures(recordFailure);
  evtHook(0x4000, 8, "again");
  EXPECT_EQ(readAll(keyFile("KAVEX")), expected);
  EXPECT_TRUE(g_failures.empty());
}

// The store refuses the key, but the events go on: nothing on Linux needs
// the registration to deliver one.
TEST_F(PosixEvt, StoreThatCannotBeWrittenRefusesTheKeyAndEventsGoOn) {
  std::ofstream(dir_ / "plain") << "not a folder";
  EnvVar store("KVX_REGISTRY_DIR", (dir_ / "plain/reg").c_str());
  EnvVar file("KVX_EVENTLOG", ("file:" + (dir_ / "events.log").string()).c_str());
  OsHandle key = 99;
  EXPECT_EQ(evtStoreCreateKey("Software\\X", "", 0xF003F, &key), kErrAccessDenied);
  EXPECT_EQ(key, 0);
  evtHook(0x4000, 1, "x");
  EXPECT_EQ(evtSetupState(), kEvtRegistering);
  EXPECT_TRUE(g_failures.empty());  // silent from major version 6 on, as Linux answers
  EXPECT_EQ(evtUnstamped(readAll(dir_ / "events.log")), "<11>KAVEX[" + pidText() + "]: event 1: x\n");
}

TEST_F(PosixEvt, StoreKeepsEveryValueOnceInReadableForm) {
  OsHandle key = 0;
  ASSERT_EQ(evtStoreCreateKey("Software\\Kvx\\Test", "Cls", 0xF003F, &key), 0u);
  const uint32_t five = 5;
  const unsigned char bytes[] = {1, 0xAB};
  EXPECT_EQ(evtStoreSetValue(key, "A", 1, "one", 4), 0u);
  EXPECT_EQ(evtStoreSetValue(key, "B", 4, &five, 4), 0u);
  EXPECT_EQ(evtStoreSetValue(key, "Path", 1, "C:\\x \"q\"", 9), 0u);
  EXPECT_EQ(evtStoreSetValue(key, "Bin", 3, bytes, 2), 0u);
  EXPECT_EQ(evtStoreSetValue(key, "Line", 1, "a\nb", 4), 0u);  // not one line: kept as bytes
  EXPECT_EQ(evtStoreSetValue(key, "a", 2, "two", 4), 0u);      // names without case: replaces A
  const std::string big(5000, 'x');
  EXPECT_EQ(evtStoreSetValue(key, "Big", 3, big.data(), 5000), 87u);  // refused whole, never cut
  EXPECT_EQ(evtStoreCloseKey(key), 0u);
  // Reopened: the key is as it was, the class is not changed.
  ASSERT_EQ(evtStoreCreateKey("Software\\Kvx\\Test", "Other", 0xF003F, &key), 0u);
  EXPECT_EQ(evtStoreSetValue(key, "", 1, "default", 8), 0u);
  EXPECT_EQ(evtStoreCloseKey(key), 0u);
  EXPECT_EQ(readAll(dir_ / "reg/Software/Kvx/Test.reg"),
            "; kvxlog registry key\n[HKEY_LOCAL_MACHINE\\Software\\Kvx\\Test]\n;class=\"Cls\"\n"
            "\"B\"=dword:00000005\n\"Path\"=\"C:\\\\x \\\"q\\\"\"\n\"Bin\"=hex(3):01,ab\n"
            "\"Line\"=hex(1):61,0a,62,00\n\"a\"=expand:\"two\"\n@=\"default\"\n");
  // Handles that are not open, and a key opened for reading only.
  EXPECT_EQ(evtStoreSetValue(key, "A", 1, "x", 2), 6u);
  EXPECT_EQ(evtStoreCloseKey(key), 6u);
  ASSERT_EQ(evtStoreCreateKey("Software\\Kvx\\Test", "", 0x20019, &key), 0u);
  EXPECT_EQ(evtStoreSetValue(key, "A", 1, "x", 2), kErrAccessDenied);
  EXPECT_EQ(evtStoreCloseKey(key), 0u);
}

TEST_F(PosixEvt, KeyNamesStayInsideTheStore) {
  OsHandle key = 0;
  ASSERT_EQ(evtStoreCreateKey("..\\..\\x/y\\.hidden", "", 0xF003F, &key), 0u);
  EXPECT_EQ(evtStoreCloseKey(key), 0u);
  EXPECT_TRUE(fs::exists(dir_ / "reg/%2E./%2E./x%2Fy/%2Ehidden.reg"));
  EXPECT_EQ(evtStoreCreateKey("\\\\", "", 0xF003F, &key), 161u);  // no name at all
}

TEST_F(PosixEvt, EventFileThatCannotBeOpened) {
  EnvVar file("KVX_EVENTLOG", ("file:" + (dir_ / "missing/events.log").string()).c_str());
  evtHook(0x4000, 1, "x");
  EXPECT_EQ(g_failures, (std::vector<Failure>{{kMsgEvtOpen, 2, "KAVEX"}}));
}

// Links and second names planted where the store keeps its folders, key
// files and temporary files: the target is never touched, and a key that
// would be reached through one is refused with a line on standard error.
TEST_F(PosixEvt, PlantedLinksAreNeverFollowed) {
  const fs::path app = dir_ / "reg/SYSTEM/CurrentControlSet/Services/EventLog/Application";
  struct Case {
    const char *what;
    std::function<void(const fs::path &secret)> plant;
    bool registered;
    const char *told;  // on standard error, or null for nothing
  };
  const Case cases[] = {
      {"a link at the key file", [&](const fs::path &t) { fs::create_symlink(t, app / "KAVEX.reg"); }, false,
       "KAVEX.reg is a symbolic link; the registry key"},
      {"a dangling link at the key file",
       [&](const fs::path &t) { fs::create_symlink(t.string() + ".new", app / "KAVEX.reg"); }, false,
       "is a symbolic link"},
      {"a second name of another file at the key file",
       [&](const fs::path &t) { fs::create_hard_link(t, app / "KAVEX.reg"); }, false, "is not a plain file of its own"},
      {"a link at a folder of the key",
       [&](const fs::path &t) {
         fs::remove_all(app);
         fs::create_directory(t.string() + ".dir");
         fs::create_directory_symlink(t.string() + ".dir", app);
       },
       false, "Application is a symbolic link"},
      {"a link at the temporary name",
       [&](const fs::path &t) { fs::create_symlink(t, app / ("KAVEX.reg." + pidText() + ".tmp")); }, true, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    resetProcessState();
    evtStoreResetForTests();
    captureEvtFailures(recordFailure);
    std::error_code ec;
    fs::remove_all(dir_ / "reg", ec);
    fs::create_directories(app);
    const fs::path secret = dir_ / "secret";
    fs::remove(secret, ec);
    std::ofstream(secret) << "root only\n";
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    c.plant(secret);
    EnvVar file("KVX_EVENTLOG", ("file:" + (dir_ / "events.log").string()).c_str());
    testing::internal::CaptureStderr();
    evtHook(0x4000, 1, "x");
    std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(readAll(secret), "root only\n");
    EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(secret.string() + ".new"));
    EXPECT_FALSE(fs::exists(secret.string() + ".dir/KAVEX.reg"));
    EXPECT_EQ(evtSetupState(), c.registered ? kEvtReady : kEvtRegistering);
    if (c.registered) { EXPECT_NE(readAll(app / "KAVEX.reg").find("\"ZRB\"=dword:00000010"), std::string::npos); }
    if (c.told) {
      EXPECT_NE(told.find(c.told), std::string::npos) << told;
    } else {
      EXPECT_EQ(told, "");
    }
    fs::remove(dir_ / "events.log", ec);
  }
}

// A store that cannot be used says so once, with its path and the reason,
// and refuses the key as "access denied".
TEST_F(PosixEvt, UnusableStoreSaysSoOnceWithPathAndReason) {
  std::ofstream(dir_ / "plain") << "a file";
  struct Case {
    std::string store;  // KVX_REGISTRY_DIR
    std::string told;
  };
  const Case cases[] = {
      {(dir_ / "plain").string(), (dir_ / "plain").string() + ": Not a directory"},
      {"/proc", "/proc/Software: No such file or directory"},
      {"/proc/self/cmdline/reg", ": Not a directory"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.store);
    evtStoreResetForTests();
    EnvVar store("KVX_REGISTRY_DIR", c.store.c_str());
    testing::internal::CaptureStderr();
    OsHandle key = 0;
    EXPECT_EQ(evtStoreCreateKey("Software\\X", "", 0xF003F, &key), kErrAccessDenied);
    EXPECT_EQ(evtStoreCreateKey("Software\\Y", "", 0xF003F, &key), kErrAccessDenied);
    std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(told.rfind("kvxlog: the registry store cannot be used: ", 0), 0u) << told;
    EXPECT_NE(told.find(c.told), std::string::npos) << told;
    EXPECT_EQ(told.find('\n'), told.size() - 1) << "said more than once: " << told;
  }
}

// With no KVX_REGISTRY_DIR and no package folder this process may write, the
// keys are kept in the process, silently, and nothing is written in the home.
TEST_F(PosixEvt, NoStoreKeepsKeysInTheProcessAndLeavesTheHomeAlone) {
  if (::access(kEvtSystemStore, W_OK) == 0) GTEST_SKIP() << kEvtSystemStore << " can be written here";
  fs::create_directories(dir_ / "home");
  EnvVar noStore("KVX_REGISTRY_DIR", nullptr);
  EnvVar home("HOME", (dir_ / "home").c_str());
  EnvVar file("KVX_EVENTLOG", ("file:" + (dir_ / "events.log").string()).c_str());
  char root[4096];
  EXPECT_FALSE(evtStoreRoot(root, sizeof root));
  testing::internal::CaptureStderr();
  evtHook(0x4000, 3, "x");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(g_failures.empty());
  EXPECT_EQ(evtSetupState(), kEvtReady);
  EXPECT_EQ(evtUnstamped(readAll(dir_ / "events.log")), "<11>KAVEX[" + pidText() + "]: event 3: x\n");
  EXPECT_TRUE(fs::is_empty(dir_ / "home"));
  EXPECT_FALSE(fs::exists(dir_ / "reg"));
}

// Every source name the settings take can be registered: an escaped file
// name too long for the file system keeps its start and ends in a hash of the
// whole name, and the file's header keeps the name whole. A file at that name
// that holds another key is refused, not shared.
TEST_F(PosixEvt, LongSourceNamesRegisterUnderAShortenedFileName) {
  const fs::path app = dir_ / "reg/SYSTEM/CurrentControlSet/Services/EventLog/Application";
  std::string japanese;
  for (int i = 0; i < 42; ++i) japanese += "\xe6\x97\xa5";  // 126 bytes, 378 once escaped
  const std::string sources[] = {std::string(127, 'a'), japanese + "x", std::string(127, '.')};
  for (const std::string &source : sources) {
    SCOPED_TRACE(source);
    resetProcessState();
    captureEvtFailures(recordFailure);
    EnvVar file("KVX_EVENTLOG", ("file:" + (dir_ / "events.log").string()).c_str());
    evtsetsrc(source.c_str());
    evtHook(0x4000, 1, "x");
    ASSERT_EQ(evtSetupState(), kEvtReady);
    fs::path key;
    for (const auto &e : fs::directory_iterator(app))
      if (readAll(e.path()).find("\\Application\\" + source + "_KAVEX]\n") != std::string::npos) key = e.path();
    ASSERT_FALSE(key.empty());
    EXPECT_LE(key.filename().string().size(), 204u);
    // The next process finds the same file.
    resetProcessState();
    captureEvtFailures(recordFailure);
    evtsetsrc(source.c_str());
    evtHook(0x4000, 2, "y");
    EXPECT_EQ(evtSetupState(), kEvtReady);
    size_t files = 0;
    for (const auto &e : fs::directory_iterator(app)) files += e.path().extension() == ".reg";
    EXPECT_EQ(files, static_cast<size_t>(&source - sources) + 1);
    if (key.filename().string().find('#') == std::string::npos) continue;
    // Another key's file at the shortened name.
    std::string text = readAll(key);
    std::ofstream(key, std::ios::trunc) << text.replace(text.find(source), source.size(), "other");
    resetProcessState();
    evtStoreResetForTests();
    captureEvtFailures(recordFailure);
    evtsetsrc(source.c_str());
    testing::internal::CaptureStderr();
    evtHook(0x4000, 3, "z");
    std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(evtSetupState(), kEvtRegistering);
    EXPECT_NE(told.find("holds another registry key"), std::string::npos) << told;
  }
  EXPECT_TRUE(g_failures.empty());
}

// The whole road from the command line: a message with the error flag goes
// to the event file, and `kvxlog events` shows it.
TEST_F(PosixEvt, CommandLineMessageReachesTheEventFileAndEventsShowsIt) {
  const std::string cli = std::string(KVX_BINARY_DIR) + "/tools/kvxlog/kvxlog";
  if (!fs::exists(cli)) GTEST_SKIP() << "the command line is not built";
  const std::string env = "cd '" + dir_.string() + "' && KVX_EVENTLOG='file:" + (dir_ / "events.log").string() +
                          "' KVX_REGISTRY_DIR='" + (dir_ / "reg").string() + "' ";
  ASSERT_EQ(std::system((env + "'" + cli + "' say '%Gdisk %s is full' sda >/dev/null").c_str()), 0);
  std::string events;
  FILE *p = ::popen((env + "'" + cli + "' events").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) events.append(buf, n);
  EXPECT_EQ(::pclose(p), 0);
  EXPECT_NE(events.find("error        KAVEX["), std::string::npos) << events;
  EXPECT_NE(events.find("]: event 0: disk sda is full"), std::string::npos) << events;
  EXPECT_NE(events.find("Application): KAVEX"), std::string::npos) << events;
}

// A full disk or a refused rename, which a real store shows only with
// effort, through the table: the key file stays as it was, the temporary
// file is gone, and the one line on standard error says why, once.
std::string g_stderr;
int g_renameError = 0;
int32_t shortWrite(int fd, const void *p, uint32_t n) {
  return osPlatform().storeWrite(fd, p, n > 4 ? 4 : n) > 0 ? 0 : -1;
}
int refusedRename(int dir, const char *from, const char *to) {
  if (!g_renameError) return osPlatform().storeRename(dir, from, to);
  errno = g_renameError;
  return -1;
}
int32_t keptStderr(const void *p, uint32_t n) {
  g_stderr.append(static_cast<const char *>(p), n);
  return static_cast<int32_t>(n);
}

TEST_F(PosixEvt, StoreFailuresThroughTheTableLeaveTheKeyWhole) {
  OsHandle key = 0;
  ASSERT_EQ(evtStoreCreateKey("Software\\Kvx\\Full", "", 0xF003F, &key), 0u);
  ASSERT_EQ(evtStoreSetValue(key, "A", 1, "one", 4), 0u);
  const std::string before = readAll(dir_ / "reg/Software/Kvx/Full.reg");
  FakeSys sys;
  sys.api.storeRename = refusedRename;
  sys.api.stderrWrite = keptStderr;
  sys.install();
  g_stderr.clear();
  g_renameError = ENOSPC;
  EXPECT_EQ(evtStoreSetValue(key, "B", 1, "two", 4), kErrAccessDenied);
  g_renameError = EXDEV;
  EXPECT_EQ(evtStoreSetValue(key, "B", 1, "two", 4), kErrAccessDenied);
  g_renameError = 0;
  sys.api.storeWrite = shortWrite;  // a write that takes nothing: the disk is full
  sys.install();
  EXPECT_EQ(evtStoreSetValue(key, "B", 1, "two", 4), kErrAccessDenied);
  EXPECT_EQ(readAll(dir_ / "reg/Software/Kvx/Full.reg"), before);
  int files = 0;
  for (const auto &e : fs::directory_iterator(dir_ / "reg/Software/Kvx")) files += e.is_regular_file();
  EXPECT_EQ(files, 1);  // no temporary file left behind
  EXPECT_EQ(g_stderr.find("kvxlog: the registry store cannot be used: "), 0u) << g_stderr;
  EXPECT_NE(g_stderr.find("No space left on device"), std::string::npos) << g_stderr;
  EXPECT_EQ(g_stderr.find('\n'), g_stderr.size() - 1);  // said once
  EXPECT_EQ(evtStoreCloseKey(key), 0u);
}

}  // namespace
}  // namespace kvx::test
#endif
