// kvxlog.hpp against the C exports it calls, on the same message in the same
// run: kvx::msgd against msgd (standard output on /dev/null, event log
// "none") and kvx::msgb against msgb. The check happens while compiling; what
// is left at run time is the call itself, so the goal is "nothing measurable".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "kvx_bench.h"
#include "kvxlog.h"
#include "kvxlog.hpp"

namespace {

const std::string kPath = "/var/db/orders/orders1.db";
constexpr int kErrno = 2;

// Standard output on /dev/null for one benchmark.
class NullStdout {
 public:
  NullStdout() : saved_(dup(1)) {
    int fd = open("/dev/null", O_WRONLY);
    if (fd >= 0) {
      dup2(fd, 1);
      close(fd);
    }
    evtlevel("none");
  }
  ~NullStdout() {
    evtlevel("normal");
    if (saved_ >= 0) {
      dup2(saved_, 1);
      close(saved_);
    }
  }

 private:
  int saved_;
};

void BM_kvx_msgd(benchmark::State &state) {
  NullStdout out;
  for (auto _ : state)
    benchmark::DoNotOptimize(kvx::msgd("Unable to open file %s, errno %i (%x)", kPath, kErrno, kErrno));
}
KVX_BENCHMARK(BM_kvx_msgd);

void BM_msgd_same(benchmark::State &state) {
  NullStdout out;
  for (auto _ : state)
    benchmark::DoNotOptimize(msgd("Unable to open file %s, errno %i (%x)", kPath.c_str(), kErrno, kErrno));
}
KVX_BENCHMARK(BM_msgd_same);

void BM_kvx_msgb(benchmark::State &state) {
  char out[512];
  for (auto _ : state) {
    benchmark::DoNotOptimize(kvx::msgb(out, "Unable to open file %s, errno %i (%x)", kPath, kErrno, kErrno));
    benchmark::ClobberMemory();
  }
}
KVX_BENCHMARK(BM_kvx_msgb);

void BM_msgb_same(benchmark::State &state) {
  char out[512];
  for (auto _ : state) {
    benchmark::DoNotOptimize(msgb(out, "Unable to open file %s, errno %i (%x)", kPath.c_str(), kErrno, kErrno));
    benchmark::ClobberMemory();
  }
}
KVX_BENCHMARK(BM_msgb_same);

}  // namespace
