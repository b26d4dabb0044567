// The asynchronous mode against spdlog's asynchronous logger (queue 8,192,
// blocking), the typical message (a %s and an %i) to a file, from 1 and 4
// threads of 200k calls each. Each call is timed on its own (the clock's
// floor included); the counters are the callers' median, p99, p99.9 and max
// in nanoseconds, and lines a second from the first call until the file is
// complete (flushed, every line checked). msgd's modes: thread and process;
// the synchronous msgd for reference.
#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kvxlog.h"

namespace {

constexpr int kCalls = 200000;
using Clock = std::chrono::steady_clock;

std::string scratch(const char *name) {
  const char *tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/kvxbench-" + std::to_string(getpid()) + "-" + name;
}

long linesIn(const std::string &path) {
  FILE *f = std::fopen(path.c_str(), "rb");
  long lines = 0;
  if (!f) return 0;
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    for (size_t i = 0; i < n; ++i) lines += buf[i] == '\n';
  std::fclose(f);
  return lines;
}

// Runs `threads` callers of `call` and then `finish` (until the file is
// complete); reports the latencies and the rate.
template <typename Call, typename Finish>
void measure(benchmark::State &state, const std::string &path, Call call, Finish finish) {
  int threads = static_cast<int>(state.range(0));
  std::vector<std::vector<uint32_t>> took(threads, std::vector<uint32_t>(kCalls));
  double seconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
      pool.emplace_back([&, t] {
        for (int i = 0; i < kCalls; ++i) {
          auto a = Clock::now();
          call(t, i);
          took[t][i] =
              static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - a).count());
        }
      });
    for (std::thread &th : pool) th.join();
    finish();
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
  }
  if (linesIn(path) != long(threads) * kCalls * long(state.iterations())) {
    state.SkipWithError("the file does not hold every line");
    return;
  }
  std::vector<uint32_t> all;
  for (auto &v : took) all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  auto at = [&](double q) { return double(all[std::min(all.size() - 1, size_t(q * all.size()))]); };
  state.counters["median_ns"] = at(0.5);
  state.counters["p99_ns"] = at(0.99);
  state.counters["p999_ns"] = at(0.999);
  state.counters["max_ns"] = double(all.back());
  state.counters["lines_per_s"] = double(threads) * kCalls / seconds;
}

// msgd in a mode, standard output on a fresh file for the run.
void BM_async_msgd(benchmark::State &state, const char *mode) {
  std::string path = scratch("async-msgd");
  std::fflush(stdout);
  int saved = dup(1);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(fd, 1);
  close(fd);
  evtlevel("none");
  if (msgAsync(mode) != 0) state.SkipWithError("mode not offered");
  measure(
      state, path, [](int t, int i) { msgd("Thread %s wrote record %i", t ? "worker" : "main", i); },
      [] { msgFlush(); });
  msgAsync("off");
  dup2(saved, 1);
  close(saved);
  unlink(path.c_str());
}

void BM_spdlog_async(benchmark::State &state) {
  std::string path = scratch("async-spdlog");
  spdlog::init_thread_pool(8192, 1);
  auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true);
  auto log = std::make_shared<spdlog::async_logger>("async", sink, spdlog::thread_pool(),
                                                    spdlog::async_overflow_policy::block);
  log->set_pattern("%v");
  measure(
      state, path, [&](int t, int i) { log->info("Thread {} wrote record {}", t ? "worker" : "main", i); },
      [&] {
        // Its pool's threads write what is queued before they end, then the file is closed: complete.
        log.reset();
        spdlog::shutdown();
        sink->flush();
      });
  unlink(path.c_str());
}

}  // namespace

BENCHMARK_CAPTURE(BM_async_msgd, thread, "thread")
    ->Arg(1)
    ->Arg(4)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_async_msgd, process, "process")
    ->Arg(1)
    ->Arg(4)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_async_msgd, off, "off")
    ->Arg(1)
    ->Arg(4)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_spdlog_async)->Arg(1)->Arg(4)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
