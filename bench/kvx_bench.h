// Shared by the benchmark files: the registration every figure uses, so that
// scripts/bench can run one benchmark for a fixed number of iterations
// (KVX_BENCH_ITERATIONS) while it counts its system calls.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace kvxbench {

inline void fixedIterations(benchmark::internal::Benchmark *b) {
  if (const char *n = std::getenv("KVX_BENCH_ITERATIONS")) b->Iterations(std::atoll(n));
}

}  // namespace kvxbench

#define KVX_BENCHMARK(fn) BENCHMARK(fn)->Apply(kvxbench::fixedIterations)
