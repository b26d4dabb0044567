// The recording registry and event log of the event-log tests.
#include "evt_fake.h"

#include <cstring>

#include "evt/evt.h"

namespace kvx::test {
namespace {

// The platform functions below are plain function pointers without a context argument, so they
// reach their fake through this. They use it unchecked and may run only while an EvtFake lives;
// one at a time.
EvtFake *g_fake = nullptr;
// Two different nonzero handles, so that a key passed where a source belongs is noticed. Zero is
// the answer of a failed register.
constexpr OsHandle kKey = 0x1234, kSource = 0x5678;

// Returns the length without the NUL when the path fits, otherwise the size needed with it,
// leaving the buffer alone. For the 7 characters of C:\work, size 8 returns 7 and size 7 returns
// 8.
uint32_t fCurrentDirectory(char *buf, uint32_t size) {
  const std::string &d = g_fake->cwd;
  if (d.size() + 1 > size) return static_cast<uint32_t>(d.size() + 1);
  std::memcpy(buf, d.c_str(), d.size() + 1);
  return static_cast<uint32_t>(d.size());
}
// Names are compared exactly, case included.
int fStat(const char *name, OsStat *st) {
  if (!g_fake->files.count(name)) return -1;
  *st = OsStat{0, 1, false};
  return 0;
}
int fArgCount() { return g_fake->argc; }
const char *fArgValue(int i) {
  return i >= 0 && i < static_cast<int>(g_fake->argv.size()) ? g_fake->argv[static_cast<size_t>(i)].c_str()
                                                            : nullptr;
}
// Not found, or too long for the buffer with its NUL, is told by an empty string.
void fSearchEnv(const char *name, const char *var, char *out, uint32_t size) {
  out[0] = 0;
  auto it = g_fake->onPath.find(name);
  if (std::strcmp(var, "PATH") == 0 && it != g_fake->onPath.end() && it->second.size() < size)
    std::memcpy(out, it->second.c_str(), it->second.size() + 1);
}
int fMajor() { return g_fake->major; }
uint32_t fLastError() { return g_fake->lastError; }

// The request is recorded before the answer is chosen, so tests can see what a refused creation
// asked for. Only a granted key counts as open.
uint32_t fCreateKey(const char *path, const char *cls, uint32_t access, OsHandle *key) {
  g_fake->calls.push_back("create");
  g_fake->keyPath = path;
  g_fake->keyClass = cls;
  g_fake->keyAccess = access;
  if (g_fake->createStatus) return g_fake->createStatus;
  ++g_fake->openKeys;
  *key = kKey;
  return 0;
}
// A value with an entry in setStatus is answered with that and not recorded. Data is stored by
// length, which keeps the closing NUL of strings and the zero bytes of numbers.
uint32_t fSetValue(OsHandle key, const char *name, uint32_t type, const void *data, uint32_t len) {
  g_fake->calls.push_back(std::string("set ") + name);
  if (key != kKey) return 6;
  auto it = g_fake->setStatus.find(name);
  if (it != g_fake->setStatus.end()) return it->second;
  g_fake->values.push_back({name, {type, std::string(static_cast<const char *>(data), len)}});
  return 0;
}
// A key closed twice takes the count below zero, so a test for openKeys == 0 catches that as well
// as a key left open.
uint32_t fCloseKey(OsHandle key) {
  g_fake->calls.push_back("close");
  if (key == kKey) --g_fake->openKeys;
  return 0;
}
OsHandle fRegister(const char *source) {
  g_fake->calls.push_back(std::string("register ") + source);
  g_fake->registered = source;
  if (g_fake->registerError) {
    g_fake->lastError = g_fake->registerError;
    return 0;
  }
  ++g_fake->openSources;
  return kSource;
}
// A failed write records no event and leaves its reason in lastError. The source name is the one
// last registered, as the handle is the same for all sources.
int fReport(OsHandle src, uint16_t type, uint16_t category, uint32_t id, uint16_t count, const char **strings) {
  g_fake->calls.push_back("report");
  if (src != kSource) return 0;
  if (g_fake->reportError) {
    g_fake->lastError = g_fake->reportError;
    return 0;
  }
  RecordedEvent e{g_fake->registered, type, category, id, {}};
  for (uint16_t i = 0; i < count; ++i) e.strings.push_back(strings[i] ? strings[i] : "(null)");
  g_fake->events.push_back(e);
  return 1;
}
int fDeregister(OsHandle src) {
  g_fake->calls.push_back("deregister");
  g_fake->lastError = 0;  // a successful close clears what a failed write left
  if (src == kSource) --g_fake->openSources;
  return 1;
}

void fFailure(int id, uint32_t code, const char *text) { g_fake->failures.push_back({id, code, text}); }

}  // namespace

// Old process state is cleared first, and g_fake is set before the functions that depend on it are
// installed. The Windows layout is chosen explicitly, so the registry path is tested on whatever
// platform runs the tests.
EvtFake::EvtFake() {
  resetProcessState();
  g_fake = this;
  OsApi &a = sys.api;
  a.currentDirectory = fCurrentDirectory;
  a.stat = fStat;
  a.argCount = fArgCount;
  a.argValue = fArgValue;
  a.searchEnv = fSearchEnv;
  a.osMajorVersion = fMajor;
  a.lastError = fLastError;
  a.regCreateKey = fCreateKey;
  a.regSetValue = fSetValue;
  a.regCloseKey = fCloseKey;
  a.eventRegister = fRegister;
  a.eventReport = fReport;
  a.eventDeregister = fDeregister;
  sys.install();
  evtSetLayoutForTests(kEvtLayoutWindows);
  captureEvtFailures(fFailure);
}

// The reset runs while g_fake is still set, so a platform call made during it finds the fake. The
// member sys is destroyed only after this body, when g_fake is already null.
EvtFake::~EvtFake() {
  evtResetForTests();
  g_fake = nullptr;
}

EvtFake *EvtFake::current() { return g_fake; }

}  // namespace kvx::test
