// msgd's whole path (format, route, default writer, standard output, the
// event-log hook) against snprintf and one write(2) of the same line, both to
// /dev/null, in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "kvxlog.h"

namespace {

// Standard output goes to /dev/null for the life of one benchmark.
struct QuietStdout {
  int saved = dup(1);
  QuietStdout() {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~QuietStdout() {
    dup2(saved, 1);
    close(saved);
  }
};

void BM_msgd_line(benchmark::State &state) {
  QuietStdout quiet;
  const char *path = "/var/db/orders123.db";
  for (auto _ : state) benchmark::DoNotOptimize(msgd("Unable to open file %s, errno %i (%x)", path, 2, 2));
}
BENCHMARK(BM_msgd_line);

void BM_snprintf_write_line(benchmark::State &state) {
  QuietStdout quiet;
  const char *path = "/var/db/orders123.db";
  char out[512];
  for (auto _ : state) {
    int n = std::snprintf(out, sizeof out, "Unable to open file %s, errno %d (0x%x)\n", path, 2, 2);
    benchmark::DoNotOptimize(write(1, out, static_cast<size_t>(n)));
  }
}
BENCHMARK(BM_snprintf_write_line);

}  // namespace
