// The sweep's rig: a fake platform whose alloc and free keep a ledger of the
// blocks out, and the loop that fails each allocation of a path in turn.
#include "integration/fault_rig.h"

#include "evt/evt.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace kvx::test {

namespace {
FaultRig *g_rig = nullptr;
constexpr int kMaxRuns = 20000;   // a path that never stops allocating is a fault of its own

bool exists(const std::string &path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}
}  // namespace

FaultRig::FaultRig() {
  fake.captureStdout();
  innerAlloc_ = fake.api.alloc;
  innerFree_ = fake.api.free;
  fake.api.alloc = trackAlloc;
  fake.api.free = trackFree;
  fake.install();
  previous_ = g_rig;
  g_rig = this;
}

FaultRig::~FaultRig() {
  // Whatever the last run left goes back while the ledger can still see it.
  resetProcessState();
  g_rig = previous_;
}

size_t FaultRig::liveBytes() const {
  size_t n = 0;
  for (const auto &kv : live_) n += kv.second.size;
  return n;
}

void *FaultRig::trackAlloc(size_t n) {
  FaultRig *rig = g_rig;
  void *p = rig->innerAlloc_(n);
  if (p) rig->live_[p] = Block{n, rig->seq_++};
  return p;
}

void FaultRig::trackFree(void *p) {
  FaultRig *rig = g_rig;
  if (p) rig->live_.erase(p);
  rig->innerFree_(p);
}

FaultRun FaultRig::runOnce(const FaultPath &path, int failAt, bool persistent) {
  resetProcessState();
  uint64_t mark = seq_;
  fake.failAllocAt(0);
  if (path.setup) path.setup();
  fake.stdoutText.clear();
  fake.failAllocAt(failAt, persistent);
  path.run();
  FaultRun r;
  r.failAt = failAt;
  r.persistent = persistent;
  r.hit = fake.faultHit();
  r.calls = fake.allocCalls();
  r.out = fake.stdoutText;
  fake.failAllocAt(0);
  if (path.check) path.check(r);
  uint64_t end = seq_;

  resetProcessState();
  std::ostringstream leaks;
  int count = 0;
  for (const auto &kv : live_) {
    if (kv.second.seq < mark || kv.second.seq >= end) continue;
    ++count;
    leaks << " " << kv.second.size << "@#" << (kv.second.seq - mark);
  }
  EXPECT_EQ(count, 0) << "blocks not given back (bytes@allocation number):" << leaks.str();
  return r;
}

std::vector<FaultRun> FaultRig::sweep(const FaultPath &path) {
  std::vector<FaultRun> runs;
  {
    SCOPED_TRACE("counting run");
    runs.push_back(runOnce(path, 0, false));
  }
  EXPECT_GT(runs[0].calls, 0) << "a path that allocates nothing has nothing to sweep";
  for (bool persistent : {false, true}) {
    for (int n = 1;; ++n) {
      if (n > kMaxRuns) {
        ADD_FAILURE() << "the path still allocates after " << kMaxRuns << " faults";
        break;
      }
      SCOPED_TRACE(testing::Message() << "allocation " << n << (persistent ? " and on" : "") << " fails");
      FaultRun r = runOnce(path, n, persistent);
      bool hit = r.hit;
      runs.push_back(std::move(r));
      if (!hit) break;
    }
  }
  return runs;
}

void setEnv(const char *name, const char *value) {
#ifdef _WIN32
  _putenv_s(name, value ? value : "");
#else
  if (value) setenv(name, value, 1);
  else unsetenv(name);
#endif
  kvx::evtConfigChanged();  // the library re-reads its destination variables only once a second
}

std::string builtCatalog() {
  std::string path = KVX_CATALOG_FILE;
  return exists(path) ? path : std::string();
}

std::string builtConvMap() {
  std::string path = KVX_CONVMAP_FILE;
  return exists(path) ? path : std::string();
}

}  // namespace kvx::test
