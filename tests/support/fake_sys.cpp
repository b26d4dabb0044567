// The fake platform table and the process reset that tests share.
#include "support/fake_sys.h"

#include "diag/diag.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "catalog/catalog.h"
#include "core/core.h"
#include "cc/cc.h"
#include "msg/context.h"
#include "evt/evt.h"
#include "fs/env.h"
#include "fs/file.h"
#include "mem/memchk.h"
#include "mem/pool.h"

namespace kvx::test {

namespace {
// The innermost live fake; the table's callbacks are static and take no object, so they reach
// their counters and captured text through this pointer.
FakeSys *g_current = nullptr;
}

FakeSys::FakeSys() : api(osPlatform()) {
  api.alloc = countingAlloc;
  // Fakes nest like a stack: each remembers the one it covers, so they must be destroyed in
  // reverse order of construction or this pointer would outlive its object.
  previous_ = g_current;
  g_current = this;
  install();
}

FakeSys::~FakeSys() {
  g_current = previous_;
  osInstall(previous_ ? &previous_->api : nullptr);
}

void FakeSys::install() { osInstall(&api); }
FakeSys *FakeSys::current() { return g_current; }

void FakeSys::failAllocAt(int n, bool persistent) {
  // Counting restarts here, so n is relative to this call; n of 0 turns faults off but still
  // counts.
  allocCalls_ = 0;
  failAt_ = n;
  persistent_ = persistent;
  faultHit_ = false;
}

void *FakeSys::countingAlloc(size_t n) {
  FakeSys *f = g_current;
  if (f) {
    int call = ++f->allocCalls_;
    // With n = 3, call 3 alone gets null and call 4 succeeds; when persistent, calls 3, 4 and
    // later ones fail. Refused calls are counted too.
    if (f->failAt_ > 0 && (call == f->failAt_ || (f->persistent_ && call > f->failAt_))) {
      f->faultHit_ = true;
      return nullptr;
    }
  }
  return std::malloc(n);
}

void FakeSys::captureStdout(int type) {
  stdoutTypeValue = type;
  api.stdoutType = fakeStdoutType;
  api.stdoutWrite = fakeStdoutWrite;
  install();
}

int FakeSys::fakeStdoutType() { return g_current ? g_current->stdoutTypeValue : kStdoutUnknown; }

int32_t FakeSys::fakeStdoutWrite(const void *b, uint32_t n) {
  // With no live fake there is nowhere to put the text, so the write reports failure.
  if (!g_current) return -1;
  g_current->stdoutText.append(static_cast<const char *>(b), n);
  return static_cast<int32_t>(n);
}

void resetProcessState() {
  diagSetCaptureForTests(nullptr);
  memchkResetForTests();
  ccResetForTests();
  fsResetForTests();
  envResetForTests();
  evtResetForTests();
  catResetForTests();
  poolResetForTests();
  coreResetForTests();
}

std::string fixturePath(const std::string &name) { return std::string(KVX_TEST_FIXTURES) + "/" + name; }

// The folders made here go when the process that made them exits (not a
// child after fork, which shares them).
namespace {
struct TempDirs {
  std::mutex lock;
  std::vector<std::filesystem::path> made;
  int owner = 0;
  ~TempDirs() {
    if (osPlatform().getPid() != owner) return;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ec;
    for (const auto &d : made) std::filesystem::remove_all(d, ec);
  }
};
TempDirs &tempDirs() {
  static TempDirs dirs;
  return dirs;
}
}  // namespace

std::string tempDir() {
  static std::atomic<int> counter{0};
  auto dir = std::filesystem::temp_directory_path() /
             ("kvx-test-" + std::to_string(osGetPid()) + "-" + std::to_string(counter++));
  // A process id can recur, so a leftover folder of the same name is emptied first.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  TempDirs &dirs = tempDirs();
  std::lock_guard<std::mutex> hold(dirs.lock);
  if (!dirs.owner) dirs.owner = osPlatform().getPid();
  dirs.made.push_back(dir);
  return dir.string();
}

// A Linux path as the program under test takes it: under Wine the root is
// drive Z: and the separator a backslash; elsewhere unchanged.
std::string nativePath(std::string p) {
#ifdef _WIN32
  // The drive goes on before the separators change: "/tmp/a" becomes "Z:/tmp/a", then "Z:\tmp\a".
  // A relative path gets no drive.
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (char &c : p)
    if (c == '/') c = '\\';
#endif
  return p;
}

}  // namespace kvx::test
