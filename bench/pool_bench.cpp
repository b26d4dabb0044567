// Pool blocks against the runtime's malloc and free: the same fixed
// pseudo-random sequence of 16- to 1000-byte requests (argument: the largest
// size; 256 shows the small-record case) over a window of live blocks, each
// step freeing one slot's block and taking a new one for it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mem/pool.h"

namespace {

constexpr int kWindow = 256;
constexpr int kSteps = 1 << 15;

struct Step {
  uint32_t size;
  uint32_t slot;
};

std::vector<Step> makePattern(uint32_t largest) {
  std::vector<Step> v(kSteps);
  uint32_t x = 12345;
  for (Step &s : v) {
    x = x * 1103515245u + 12345u;
    s.size = 16 + (x >> 8) % (largest - 15);  // 16 to largest bytes
    x = x * 1103515245u + 12345u;
    s.slot = (x >> 8) % kWindow;
  }
  return v;
}

const std::vector<Step> &pattern(int64_t largest) {
  static const std::vector<Step> wide = makePattern(1000);
  static const std::vector<Step> narrow = makePattern(256);
  return largest == 1000 ? wide : narrow;
}

void BM_PoolBlocks(benchmark::State &state) {
  const std::vector<Step> &steps = pattern(state.range(0));
  kvx::Pool pool;
  kvx::poolInit(&pool);
  void *live[kWindow] = {};
  for (auto _ : state) {
    for (const Step &s : steps) {
      if (live[s.slot]) kvx::poolFreeBlock(&pool, live[s.slot], __FILE__, __LINE__);
      void *p = kvx::poolGetBlock(&pool, s.size, __FILE__, __LINE__);
      *static_cast<volatile char *>(p) = 1;
      live[s.slot] = p;
    }
    benchmark::ClobberMemory();
  }
  for (void *p : live)
    if (p) kvx::poolFreeBlock(&pool, p, __FILE__, __LINE__);
  kvx::poolRelease(&pool, __FILE__, __LINE__);
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_PoolBlocks)->Arg(1000)->Arg(256);

void BM_MallocFree(benchmark::State &state) {
  const std::vector<Step> &steps = pattern(state.range(0));
  void *live[kWindow] = {};
  for (auto _ : state) {
    for (const Step &s : steps) {
      std::free(live[s.slot]);
      void *p = std::malloc(s.size);
      *static_cast<volatile char *>(p) = 1;
      live[s.slot] = p;
    }
    benchmark::ClobberMemory();
  }
  for (void *p : live) std::free(p);
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_MallocFree)->Arg(1000)->Arg(256);

}  // namespace
