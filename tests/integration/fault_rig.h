// The allocation-failure sweep: a path runs once to count its system
// allocations, then again with the 1st, 2nd, 3rd, ... failing (once, and from
// then on) until a run injects no fault. Each run starts from a fresh process
// state; every block a run took that the next reset did not give back is a
// leak. The rig sees the blocks through the fake platform's alloc and free.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/fake_sys.h"

namespace kvx::test {

struct FaultRun {
  int failAt = 0;           // 0: the counting run
  bool persistent = false;  // every allocation from failAt on fails
  bool hit = false;         // a fault was injected
  int calls = 0;            // allocation calls the path made
  std::string out;          // what the path wrote on standard output
};

struct FaultPath {
  std::function<void()> setup;                  // unarmed, after the reset
  std::function<void()> run;                    // the path, armed
  std::function<void(const FaultRun &)> check;  // disarmed, before the reset that ends the run
};

class FaultRig {
 public:
  FaultRig();
  ~FaultRig();
  FaultRig(const FaultRig &) = delete;
  FaultRig &operator=(const FaultRig &) = delete;

  // The counting run, then the transient and the persistent sweeps.
  std::vector<FaultRun> sweep(const FaultPath &path);

  // Blocks the fake handed out and nobody gave back.
  size_t liveBlocks() const { return live_.size(); }
  size_t liveBytes() const;

  FakeSys fake;

 private:
  struct Block {
    size_t size;
    uint64_t seq;   // allocation order
  };
  FaultRun runOnce(const FaultPath &path, int failAt, bool persistent);
  static void *trackAlloc(size_t n);
  static void trackFree(void *p);

  void *(*innerAlloc_)(size_t) = nullptr;
  void (*innerFree_)(void *) = nullptr;
  std::map<void *, Block> live_;
  uint64_t seq_ = 0;
  FaultRig *previous_ = nullptr;
};

// Whether any run wrote text on standard output.
inline bool anyOutput(const std::vector<FaultRun> &runs, const std::string &text) {
  for (const FaultRun &r : runs)
    if (r.out.find(text) != std::string::npos) return true;
  return false;
}

// The process environment, for the support-file variables.
void setEnv(const char *name, const char *value);   // null value: removed

// Built files of the tree; empty when this build has none.
std::string builtCatalog();
std::string builtConvMap();

}  // namespace kvx::test
