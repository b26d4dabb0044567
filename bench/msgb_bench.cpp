// msgb against the runtime's snprintf and fmt's format_to_n into the same
// 512-byte buffer, on the same message, in the same run: a failed-open
// diagnostic with a 20-character path.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>

#include "kvx_bench.h"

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
KVX_BENCHMARK(BM_msgb);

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
KVX_BENCHMARK(BM_snprintf);

// What a fmt user writes: the text bounded by the buffer and terminated.
void BM_fmt_format_to(benchmark::State &state) {
  char out[512];
  const char *path = kPath;
  int err = 2;
  for (auto _ : state) {
    benchmark::DoNotOptimize(path);
    benchmark::DoNotOptimize(err);
    auto r = fmt::format_to_n(out, sizeof out - 1, "Unable to open file {}, errno {} (0x{:x})", path, err, err);
    *r.out = 0;
    benchmark::DoNotOptimize(r.size);
    benchmark::ClobberMemory();
  }
}
KVX_BENCHMARK(BM_fmt_format_to);

}  // namespace
