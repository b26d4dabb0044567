// The environment snapshot and its lookups, the install directory with its
// check and messages, and the support-file locator, on a controlled
// environment block and real temporary files.
#include <cstring>
#include <filesystem>
#include <map>

#include "catalog/catalog.h"
#include "msg/context.h"
#include "evt/evt.h"
#include "fs/env.h"
#include "fs/search.h"
#include "fs_fixture.h"
#include "support/test_env.h"
#include "kvxlog.h"

using namespace kvx;
using namespace kvx::test;

namespace {

// The controlled environment: the block handed to the snapshot and what the
// runtime's getenv answers, each a list of entries.
std::string g_block;                       // "NAME=value\0...\0"
std::map<std::string, std::string> g_runtime;
int g_blockCalls;
char g_blockCopy[4096];

class Env : public FsTest {
 protected:
  void SetUp() override {
    FsTest::SetUp();
    g_block.clear();
    g_runtime.clear();
    g_blockCalls = 0;
    fake_.api.envBlock = [] {
      ++g_blockCalls;
      std::memcpy(g_blockCopy, g_block.data(), g_block.size());
      g_blockCopy[g_block.size()] = 0;
      return g_blockCopy;
    };
    // OEM 0x81 (u with diaeresis) is 0xFC in the ANSI code page.
    fake_.api.oemToAnsi = [](char *s) {
      for (; *s; ++s)
        if (static_cast<unsigned char>(*s) == 0x81) *s = static_cast<char>(0xFC);
    };
    fake_.api.upperBuff = [](char *s, uint32_t n) {
      for (uint32_t i = 0; i < n; ++i)
        if (s[i] >= 'a' && s[i] <= 'z') s[i] = static_cast<char>(s[i] - 32);
    };
    fake_.api.getEnv = [](const char *name) -> const char * {
      auto it = g_runtime.find(name);
      return it == g_runtime.end() ? nullptr : it->second.c_str();
    };
    fake_.captureStdout();
    evtlevel("none");   // messages here go to standard output only
  }
  void entry(const std::string &e) { g_block += e + '\0'; }

  FakeSys fake_;
};

}  // namespace

TEST_F(Env, BlockLookupIgnoresCaseAndConvertsOem) {
  entry("Path=C:\\bin");
  entry("lower=v\x81");
  entry("=C:=C:\\\x81");
  entry("=d:=x");
  EXPECT_STREQ(envBlockLookup("PATH"), "C:\\bin");
  EXPECT_STREQ(envBlockLookup("path"), "C:\\bin");
  EXPECT_STREQ(envBlockLookup("LoWeR"), "v\xFC");
  EXPECT_STREQ(envBlockLookup("=c:"), "C:\\\x81");   // entries beginning with "=" stay as they are
  EXPECT_EQ(envBlockLookup("=D:"), nullptr);
  EXPECT_EQ(envBlockLookup("PAT"), nullptr);
  EXPECT_EQ(envBlockLookup("PATHX"), nullptr);
  EXPECT_EQ(g_blockCalls, 1);
}

TEST_F(Env, BlockLookupRefusesEmptyAndLongNames) {
  std::string n127(127, 'N'), n128(128, 'N');
  entry(n127 + "=a");
  entry(n128 + "=b");
  EXPECT_EQ(envBlockLookup(""), nullptr);
  EXPECT_EQ(envBlockLookup(n128.c_str()), nullptr);
  EXPECT_EQ(g_blockCalls, 0);   // refused before the snapshot is taken
  EXPECT_STREQ(envBlockLookup(n127.c_str()), "a");
}

TEST_F(Env, SnapshotIsTakenOnceAndNeverRefreshed) {
  entry("A=1");
  EXPECT_EQ(envBlockLookup("B"), nullptr);
  entry("B=2");
  g_runtime["B"] = "2";
  EXPECT_EQ(envBlockLookup("B"), nullptr);
  EXPECT_STREQ(envLookup("B"), "2");   // the runtime's getenv sees it
  EXPECT_EQ(g_blockCalls, 1);

  g_block.clear();   // an empty block: nothing found, no second take
  envResetForTests();
  EXPECT_EQ(envBlockLookup("A"), nullptr);
  EXPECT_EQ(g_blockCalls, 2);
}

TEST_F(Env, OverridesTakeThePlaceOfDlcAndKvxmsgs) {
  g_runtime["DLC"] = "/env/dlc";
  g_runtime["KVXMSGS"] = "/env/msgs";
  g_runtime["dlc"] = "lower";
  EXPECT_STREQ(envLookup("DLC"), "/env/dlc");
  EXPECT_STREQ(envLookup("dlc"), "lower");   // getenv as asked when there is no override
  evtsetdlc("/over/dlc");
  evtsetkvxmsg("/over/msgs");
  EXPECT_STREQ(envLookup("dlc"), "/over/dlc");
  EXPECT_STREQ(envLookup("Kvxmsgs"), "/over/msgs");
  EXPECT_EQ(envLookup("OTHER"), nullptr);
  evtsetdlc("");
  EXPECT_STREQ(envLookup("DLC"), "/env/dlc");
}

TEST_F(Env, InstallDirectoryCheck) {
  std::string dir = tempDir();
  std::string file = writeFile(dir, "f", "x");
  int max = 0;
  EXPECT_EQ(envCheckInstallDir(dir.c_str(), &max), 0);
  EXPECT_EQ(envCheckInstallDir(file.c_str(), &max), -2);
  EXPECT_EQ(envCheckInstallDir((dir + "/missing").c_str(), &max), -3);
  EXPECT_EQ(max, 0);
  EXPECT_EQ(envCheckInstallDir(std::string(1024, 'd').c_str(), &max), -3);
  EXPECT_EQ(envCheckInstallDir(std::string(1025, 'd').c_str(), &max), -1);
  EXPECT_EQ(max, 1024);
}

TEST_F(Env, InstallDirectoryFromDlc) {
  std::string dir = tempDir();
  std::string file = writeFile(dir, "f", "x");
  const struct { std::string dlc; std::string installDir; const char *message; } cases[] = {
      {"", osDefaultInstallDir(), nullptr},
      {dir, dir, nullptr},
      {dir + osPathSeparator(), dir, nullptr},
      {dir + osPathSeparator() + osPathSeparator(), dir + osPathSeparator(), nullptr},   // one separator only
      {dir + "/missing", dir + "/missing", "must contain a valid directory/path (11002)."},
      {file, file, "must contain a valid directory/path (11002)."},
      {std::string(1025, 'd'), std::string(1025, 'd'), "exceeds it's maximum length of 1024 bytes (11001)."},
  };
  for (const auto &c : cases) {
    g_runtime.clear();
    if (!c.dlc.empty()) g_runtime["DLC"] = c.dlc;
    g_sysGlobals->installDir = nullptr;
    fake_.stdoutText.clear();
    int stops = g_diag.stubs.stops;
    envInstallDir(g_sysGlobals);
    ASSERT_NE(g_sysGlobals->installDir, nullptr);
    EXPECT_EQ(std::string(g_sysGlobals->installDir), c.installDir) << c.dlc;
    if (c.message) {
      EXPECT_NE(fake_.stdoutText.find(c.message), std::string::npos) << fake_.stdoutText;
      EXPECT_EQ(fake_.stdoutText.find(c.message), fake_.stdoutText.rfind(c.message));   // once
      EXPECT_EQ(g_diag.stubs.stops, stops + 1);
      EXPECT_EQ(g_diag.stubs.lastStopKind, 8u);
      EXPECT_EQ(g_diag.stubs.lastStopCode, 2);
    } else {
      EXPECT_EQ(fake_.stdoutText, "") << c.dlc;
      EXPECT_EQ(g_diag.stubs.stops, stops);
    }
  }
}

TEST_F(Env, InstallDirectoryRootsAndSources) {
  g_runtime["DLC"] = nat("/");   // a lone root stays a root
  envInstallDir(g_sysGlobals);
  EXPECT_STREQ(g_sysGlobals->installDir, nat("/").c_str());
#ifdef _WIN32
  g_sysGlobals->installDir = nullptr;
  g_runtime["DLC"] = "C:\\";   // a drive root becomes the bare drive form
  envInstallDir(g_sysGlobals);
  EXPECT_STREQ(g_sysGlobals->installDir, "C:");
#endif

  // Cached: a changed environment is not seen until evtsetdlc.
  std::string dir = tempDir(), other = tempDir();
  g_sysGlobals->installDir = nullptr;
  g_runtime["DLC"] = dir;
  envInstallDir(g_sysGlobals);
  g_runtime["DLC"] = other;
  envInstallDir(g_sysGlobals);
  EXPECT_EQ(std::string(g_sysGlobals->installDir), dir);
  evtsetdlc(other.c_str());
  EXPECT_EQ(g_sysGlobals->installDir, nullptr);
  g_runtime["DLC"] = dir;   // the override wins over the environment
  envInstallDir(g_sysGlobals);
  EXPECT_EQ(std::string(g_sysGlobals->installDir), other);

  // Neither getenv nor an override: the block is asked.
  evtsetdlc("");
  g_runtime.clear();
  entry("dlc=" + dir);
  envInstallDir(g_sysGlobals);
  EXPECT_EQ(std::string(g_sysGlobals->installDir), dir);
}

TEST_F(Env, InstallDirectoryWhenThePoolFails) {
  g_runtime["DLC"] = tempDir();
  fake_.failAllocAt(1, true);
  envInstallDir(g_sysGlobals);
  fake_.failAllocAt(0);
  EXPECT_STREQ(g_sysGlobals->installDir, osDefaultInstallDir());
}

TEST_F(Env, LocatorFindsTheCatalog) {
  std::string inst = tempDir(), cwdDir = tempDir();
  writeFile(inst, "kvxmsgs", "catalog");
  std::string other = writeFile(cwdDir, "other", "o");
  g_runtime["DLC"] = inst;
  const char *used = "untouched";

  // Neither an explicit name nor KVXMSGS: the default, in the install directory.
  int fd = envLocate(g_sysGlobals, "KVXMSGS", "kvxmsgs", nullptr, &used);
  ASSERT_GE(fd, 3);
  EXPECT_STREQ(used, "kvxmsgs");
  EXPECT_EQ(std::string(g_sysGlobals->msgFilePath), nat(inst + "/kvxmsgs"));
  EXPECT_EQ(std::string(fsNameOf(fd)), nat(inst + "/kvxmsgs"));
  fsClose(fd);

  // An explicit name beginning with "?" gives way to KVXMSGS; the path is recorded once.
  g_runtime["KVXMSGS"] = other;
  fd = envLocate(g_sysGlobals, "KVXMSGS", "kvxmsgs", "?ignored", &used);
  ASSERT_GE(fd, 3);
  EXPECT_EQ(std::string(used), other);
  EXPECT_EQ(std::string(g_sysGlobals->msgFilePath), nat(inst + "/kvxmsgs"));
  fsClose(fd);

  // An explicit name is taken as it is.
  fd = envLocate(g_sysGlobals, "KVXMSGS", "kvxmsgs", other.c_str(), &used);
  EXPECT_GE(fd, 3);
  fsClose(fd);
}

TEST_F(Env, LocatorFailuresLeaveTheNameUntouched) {
  std::string inst = tempDir();
  std::filesystem::create_directories(inst + "/dirname");
  g_runtime["DLC"] = inst;
  const char *used = "untouched";
  EXPECT_EQ(envLocate(g_sysGlobals, "KVXMSGS", "kvxmsgs", nullptr, &used), -1);   // missing
  g_runtime["KVXMSGS"] = inst + "/dirname";
  EXPECT_EQ(envLocate(g_sysGlobals, "KVXMSGS", "kvxmsgs", nullptr, &used), -1);   // a directory
  g_runtime["KVXMSGS"] = "kvxmsgs";   // relative: the current directory only, not the install directory
  writeFile(inst, "kvxmsgs", "catalog");
  EXPECT_EQ(envLocate(g_sysGlobals, "KVXMSGS", "kvxmsgs", nullptr, &used), -1);
  EXPECT_STREQ(used, "untouched");
  EXPECT_EQ(g_sysGlobals->msgFilePath, nullptr);

  std::string cwdDir = tempDir();   // found once it stands in the current directory
  writeFile(cwdDir, "kvxmsgs", "catalog");
  auto saved = std::filesystem::current_path();
  std::filesystem::current_path(cwdDir);
  int fd = envLocate(g_sysGlobals, "KVXMSGS", "kvxmsgs", nullptr, &used);
  std::filesystem::current_path(saved);
  ASSERT_GE(fd, 3);
  EXPECT_STREQ(used, "kvxmsgs");
  EXPECT_STREQ(g_sysGlobals->msgFilePath, "kvxmsgs");
  fsClose(fd);
}

TEST_F(Env, LocatorForOtherSupportFiles) {
  std::string inst = tempDir();
  writeFile(inst, "convmap.cp", "map");
  g_runtime["DLC"] = inst;
  const char *used = nullptr;
  int fd = envLocate(g_sysGlobals, "KVXCONV", "convmap.cp", nullptr, &used);
  ASSERT_GE(fd, 3);
  EXPECT_STREQ(used, "convmap.cp");
  EXPECT_EQ(g_sysGlobals->msgFilePath, nullptr);   // only the catalog's path is recorded
  fsClose(fd);
  g_runtime["KVXCONV"] = inst + "/convmap.cp";
  fd = envLocate(g_sysGlobals, "KVXCONV", "convmap.cp", nullptr, nullptr);
  EXPECT_GE(fd, 3);
  fsClose(fd);
}

TEST_F(FsTest, PlatformEnvironmentBlock) {
  // The real snapshot: names upper-cased, values as they are.
#ifdef _WIN32
  _putenv("kvxEnvProbe=Value1");
#else
  setenv("kvxEnvProbe", "Value1", 1);
#endif
  EXPECT_STREQ(envBlockLookup("KVXENVPROBE"), "Value1");
  EXPECT_STREQ(envBlockLookup("kvxenvprobe"), "Value1");
#ifdef _WIN32
  _putenv("kvxEnvLater=2");
#else
  setenv("kvxEnvLater", "2", 1);
#endif
  EXPECT_EQ(envBlockLookup("KVXENVLATER"), nullptr);
  EXPECT_STREQ(envLookup("kvxEnvLater"), "2");
}

// A value a setting does not take, and a KVX_ name one or two edits from a
// known one, are each told once on standard error; a name far from every
// known one, an empty value and a value in another case are not.
TEST_F(Env, SettingsCheckTellsBadValuesAndNearMissNames) {
  const struct {
    const char *name, *value;
    const char *told;  // the line on standard error, or "" for none
  } cases[] = {
      {"KVX_LEVEL", "bogus",
       "kvxlog: KVX_LEVEL=\"bogus\" is not a value it takes (none, brief, normal, full); it has its default\n"},
      {"KVX_CONSOLE", "stedrr",
       "kvxlog: KVX_CONSOLE=\"stedrr\" is not a value it takes (stdout, stderr, split, off); it has its default\n"},
      {"KVX_DIAGNOSTICS", "loud",
       "kvxlog: KVX_DIAGNOSTICS=\"loud\" is not a value it takes (console, stderr, off); it has its default\n"},
      {"KVX_COLOR", "Always", ""},
      {"KVX_SYSLOG_FORMAT", "RFC5424", ""},
      {"KVX_LEVEL", "", ""},
      {"KVX_LEVLE", "full", "kvxlog: KVX_LEVLE is no setting of this library; did you mean KVX_LEVEL?\n"},
      {"kvx_consol", "off", "kvxlog: KVX_CONSOL is no setting of this library; did you mean KVX_CONSOLE?\n"},
      {"KVX_REQUIRE_RSYSLOGD", "1", ""},
      {"KVXMSGS", "/x", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    g_block.clear();
    g_runtime.clear();
    envResetForTests();
    entry(std::string(c.name) + "=" + c.value);
    g_runtime[c.name] = c.value;
    testing::internal::CaptureStderr();
    envCheckSettings();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.told);
  }
}
