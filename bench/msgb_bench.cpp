// msgb against the runtime's snprintf on the same message, in the same run:
// a failed-open diagnostic with a 20-character path.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "kvxlog.h"

namespace {

constexpr const char kPath[] = "/var/db/orders123.db";
static_assert(sizeof kPath - 1 == 20, "a 20-character path");

void BM_msgb(benchmark::State &state) {
  char out[512];
  const char *path = kPath;
  int err = 2;
  for (auto _ : state) {
    benchmark::DoNotOptimize(path);
    benchmark::DoNotOptimize(err);
    unsigned flags = msgb(out, "Unable to open file %s, errno %i (%x)", path, err, err);
    benchmark::DoNotOptimize(flags);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_msgb);

void BM_snprintf(benchmark::State &state) {
  char out[512];
  const char *path = kPath;
  int err = 2;
  for (auto _ : state) {
    benchmark::DoNotOptimize(path);
    benchmark::DoNotOptimize(err);
    int n = std::snprintf(out, sizeof out, "Unable to open file %s, errno %d (0x%x)", path, err, err);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_snprintf);

}  // namespace
