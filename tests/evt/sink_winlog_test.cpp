// The event-log hook on the real Windows registry and event log (under Wine):
// the key and its values read back with the registry's own calls, the class
// included, events written through the real event-source calls, and each
// event's description formed from the built KVXMSGS.DLL as the viewer does.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "evt/evt.h"
#include "kvxlog.h"
#include "support/diag_capture.h"
#include "support/fake_sys.h"
#include "support/test_env.h"

namespace kvx::test {
namespace {

namespace fs = std::filesystem;

// One reported failure; the text is copied into a string, so it can still be compared after the
// reporting call has returned.
struct Failure {
  int id;
  uint32_t code;
  std::string text;
};
std::vector<Failure> g_failures;
// Handed over as a plain function, so it has no object to write to and keeps its records in a
// global that SetUp empties for each test.
void recordFailure(int id, uint32_t code, const char *text) { g_failures.push_back({id, code, text}); }

// What the real event calls were given, and what they answered.
struct SeenEvent {
  uint16_t type;
  uint32_t id;
  std::vector<std::string> strings;
  int result;
};
std::vector<SeenEvent> g_seen;
// Forwards through osPlatform() rather than the FakeSys table it is installed in, so the event
// really reaches Windows. The strings are copied after the call, and the answer is passed back
// unchanged so the caller acts on the real result.
int spyReport(OsHandle src, uint16_t type, uint16_t category, uint32_t id, uint16_t count, const char **strings) {
  int r = osPlatform().eventReport(src, type, category, id, count, strings);
  g_seen.push_back({type, id, std::vector<std::string>(strings, strings + count), r});
  return r;
}

// A fresh process in a temporary current directory holding the two message
// DLLs (placeholders: the set-up only has to find them).
class WinEvt : public testing::Test {
 protected:
  // The process id in the source name keeps test processes running at once off each other's key:
  // process 1234 uses KvxWinTest1234, and its key ends in KvxWinTest1234_KAVEX. The old current
  // directory has to be saved before it is changed, as TearDown returns to it.
  void SetUp() override {
    resetProcessState();
    dir_ = tempDir();
    old_ = fs::current_path();
    fs::current_path(dir_);
    for (const char *name : {"KVXMSGS.DLL", "CATEGORY.DLL"}) std::ofstream(dir_ / name) << "placeholder";
    g_failures.clear();
    g_seen.clear();
    captureEvtFailures(recordFailure);
    source_ = "KvxWinTest" + std::to_string(GetCurrentProcessId());
    key_ = std::string(kEvtKeyPrefix) + source_ + "_KAVEX";
  }
  // The key lies in the machine's registry and would outlive the process, so it is deleted here
  // even when a test stopped early. The current directory is left before the folder is removed,
  // because Windows does not delete a directory that a process is standing in.
  void TearDown() override {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, key_.c_str());
    fs::current_path(old_);
    resetProcessState();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // As a member it is set before SetUp runs and restored only after TearDown.
  EnvVar eventLog_{"KVX_EVENTLOG", nullptr};  // the event log is Windows' default destination
  fs::path dir_, old_;
  std::string source_, key_;
};

TEST_F(WinEvt, RegistersTheSourceInTheRealRegistry) {
  evtsetsrc(source_.c_str());
  evtHook(0x4000, 42, "registry check");
  ASSERT_EQ(evtSetupState(), kEvtReady);
  EXPECT_TRUE(g_failures.empty());

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  char cls[64] = {};
  // On input the length is the buffer's size in characters, on output the class name's length
  // without its terminator.
  DWORD clsLen = sizeof cls, values = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, cls, &clsLen, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_STREQ(cls, "KvxEventLogger");
  // The three are EventMessageFile, TypesSupported and ZRB, each read back below.
  EXPECT_EQ(values, 3u);  // no category value

  char cwd[MAX_PATH];
  // Windows is asked for the directory because dir_ may spell the same folder differently, and the
  // comparison below is of exact text.
  GetCurrentDirectoryA(sizeof cwd, cwd);
  const std::string dll = std::string(cwd) + "\\KVXMSGS.DLL";
  char text[512] = {};
  DWORD type = 0, len = sizeof text;
  ASSERT_EQ(RegQueryValueExA(key, "EventMessageFile", nullptr, &type, reinterpret_cast<BYTE *>(text), &len),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
  // A registry string's size counts its terminating null: a path of 16 characters is stored as 17
  // bytes.
  EXPECT_EQ(len, dll.size() + 1);
  EXPECT_EQ(std::string(text), dll);
  // TypesSupported is a bit mask: error 1, warning 2 and information 4 add up to 7.
  for (auto [name, expected] : {std::pair<const char *, DWORD>{"TypesSupported", 7}, {"ZRB", 16}}) {
    DWORD value = 0;
    // Each query overwrites len with the size it found, so it must be set to the buffer's size
    // again before the next one.
    len = sizeof value;
    ASSERT_EQ(RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(&value), &len), ERROR_SUCCESS)
        << name;
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD)) << name;
    EXPECT_EQ(len, 4u) << name;
    EXPECT_EQ(value, expected) << name;
  }
  RegCloseKey(key);
}

TEST_F(WinEvt, ReportsThroughTheRealEventCalls) {
  FakeSys spy;
  spy.api.eventReport = spyReport;
  spy.install();
  captureEvtFailures(recordFailure);
  // At the normal level the plain message, type 0, would not become an event, and only two would
  // be seen.
  evtlevel("full");
  evtsetsrc(source_.c_str());
  evtHook(0x4000, 42, "kvx wine check error");
  evtHook(0x100, 43, "kvx wine check warning");
  evtHook(0, 44, "kvx wine check information");
  EXPECT_TRUE(g_failures.empty());
  ASSERT_EQ(g_seen.size(), 3u);
  // The hook's 0x4000, 0x100 and 0 arrive as error 1, warning 2 and information 4, in the order
  // sent.
  const uint16_t types[] = {1, 2, 4};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NE(g_seen[i].result, 0);
    EXPECT_EQ(g_seen[i].type, types[i]);
    EXPECT_EQ(g_seen[i].id, 42u + i);
    ASSERT_EQ(g_seen[i].strings.size(), 2u);
    EXPECT_EQ(g_seen[i].strings[1], " ");
  }
  EXPECT_EQ(g_seen[0].strings[0], "kvx wine check error");
}

// What the console printed, through the platform's standard output.
std::string g_console;
// Appends, so a message printed in several writes is still whole, and reports all n bytes as
// written so the caller sees no short write.
int32_t captureStdout(const void *buf, uint32_t n) {
  g_console.append(static_cast<const char *>(buf), n);
  return static_cast<int32_t>(n);
}

// The event viewer's way to a description: the registered EventMessageFile,
// expanded, loaded as a data file, and the event identifier's message
// formatted with the event's own strings.
std::string viewerText(const std::string &key, uint32_t id, const std::vector<std::string> &strings) {
  HKEY k = nullptr;
  // Each failing step returns its own text in parentheses, so the caller's comparison fails and
  // shows which step broke.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "(no key)";
  char file[MAX_PATH] = {}, expanded[MAX_PATH] = {};
  DWORD type = 0, len = sizeof file;
  LONG r = RegQueryValueExA(k, "EventMessageFile", nullptr, &type, reinterpret_cast<BYTE *>(file), &len);
  RegCloseKey(k);
  if (r != ERROR_SUCCESS || type != REG_EXPAND_SZ) return "(no expandable EventMessageFile)";
  ExpandEnvironmentStringsA(file, expanded, sizeof expanded);
  // Loaded as a data file, the DLL runs no code and only its message resources are available.
  HMODULE dll = LoadLibraryExA(expanded, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!dll) return "(cannot load " + std::string(expanded) + ")";
  std::vector<const char *> args;
  // The pointers borrow from strings, which outlives the formatting call.
  for (const std::string &str : strings) args.push_back(str.c_str());
  char text[2048] = {};
  // The argument-array flag makes the last parameter an array of string pointers instead of a
  // va_list, hence the cast; %1 takes args[0]. No count is passed, so strings must cover every
  // insert the message names.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, dll, id, 0, text,
                           sizeof text, reinterpret_cast<va_list *>(const_cast<char **>(args.data())));
  // Read before FreeLibrary, which may change the thread's last error.
  DWORD error = GetLastError();
  FreeLibrary(dll);
  return n ? std::string(text, n) : "(FormatMessage error " + std::to_string(error) + ")";
}

TEST_F(WinEvt, ViewerShowsTheTextTheConsolePrinted) {
  const fs::path built = fs::path(nativePath(KVX_BINARY_DIR)) / "messages";
  // The placeholders from SetUp hold no messages, so the built DLLs replace them; without
  // overwrite_existing the copy would throw because the files exist.
  for (const char *name : {"KVXMSGS.DLL", "CATEGORY.DLL"})
    fs::copy_file(built / name, dir_ / name, fs::copy_options::overwrite_existing);
  FakeSys spy;
  spy.api.eventReport = spyReport;
  spy.api.stdoutWrite = captureStdout;
  spy.install();
  captureEvtFailures(recordFailure);
  evtlevel("full");
  evtsetsrc(source_.c_str());
  evtsetkvxmsg((built / "kvxmsgs").string().c_str());
  // The sending is kept as a function so that it runs inside the loop, after the buffers are
  // cleared. The literal case prints "copied orders.db in 42 s, 100% done", and the viewer must
  // show the same single percent sign.
  struct Sent {
    const char *what;
    std::function<void()> send;
  } sent[] = {
      {"catalog message", [] { msgn(5194, "CATEGORY.DLL"); }},
      {"literal message", [] { msgd("copied %s in %i s, 100%% done", "orders.db", 42); }},
      {"warning", [] { msgd("%Wdisk %s is %i%% full", "C:", 93); }},
  };
  for (const Sent &m : sent) {
    SCOPED_TRACE(m.what);
    g_console.clear();
    g_seen.clear();
    m.send();
    ASSERT_EQ(g_seen.size(), 1u);
    // The console text ends in a line break that is not part of the description, so trailing
    // breaks are cut before comparing.
    std::string console = g_console;
    while (!console.empty() && (console.back() == '\n' || console.back() == '\r')) console.pop_back();
    ASSERT_FALSE(console.empty());
    EXPECT_NE(g_seen[0].result, 0);
    EXPECT_EQ(viewerText(key_, g_seen[0].id, g_seen[0].strings), console);
  }
  // The loop clears g_seen before each message, so index 0 is now the warning's event.
  EXPECT_EQ(g_seen[0].type, 2);  // the last one, the warning
  EXPECT_TRUE(g_failures.empty());
}

}  // namespace
}  // namespace kvx::test
#endif
