// Eight threads logging at once to a file: msgd (standard output redirected
// to the file, event log "none") against spdlog's thread-safe file logger
// flushing every line, each thread writing 100k lines of the same text. The
// figure is lines per second of wall time; after each run (outside the
// timing) the file must hold every line, or the run aborts. spdlog runs
// again buffered, which writes far fewer times than it logs.
#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

#include "kvxlog.h"

namespace {

constexpr int kThreads = 8;
constexpr int kLinesPerThread = 100000;
const char kFormat[] = "Thread %i wrote record %i to %s";
constexpr char kFmtFormat[] = "Thread {} wrote record {} to {}";
const char kPath[] = "/var/db/orders/orders1.db";

std::string scratch(const char *name) {
  const char *tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/kvxbench-" + std::to_string(getpid()) + "-" + name;
}

// Every line written, or abort: a lost line would make the rate a lie.
void requireLines(const std::string &path, long expected, const char *who) {
  FILE *f = std::fopen(path.c_str(), "rb");
  long lines = 0;
  if (f) {
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
      for (size_t i = 0; i < n; ++i) lines += buf[i] == '\n';
    std::fclose(f);
  }
  if (lines == expected) return;
  std::fprintf(stderr, "%s: %s holds %ld lines, not %ld\n", who, path.c_str(), lines, expected);
  std::abort();
}

// Standard output to a fresh file, set up and torn down by thread 0 while
// the others wait at the loop's start and end barriers.
int g_savedStdout = -1;
std::string g_stdoutFile;

void BM_msgd_threads_file(benchmark::State &state) {
  if (state.thread_index() == 0) {
    evtlevel("none");
    g_stdoutFile = scratch("threads-stdout");
    std::cout.flush();
    std::fflush(stdout);
    g_savedStdout = dup(1);
    int fd = open(g_stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    close(fd);
  }
  const int thread = state.thread_index();
  int record = 0;
  for (auto _ : state) benchmark::DoNotOptimize(msgd(kFormat, thread, record++, kPath));
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    dup2(g_savedStdout, 1);
    close(g_savedStdout);
    evtlevel("normal");
    requireLines(g_stdoutFile, static_cast<long>(state.iterations()) * state.threads(), "msgd");
    unlink(g_stdoutFile.c_str());
  }
}

std::shared_ptr<spdlog::logger> g_logger;
std::string g_loggerFile;

void runSpdlogThreads(benchmark::State &state, bool flushEachLine) {
  if (state.thread_index() == 0) {
    g_loggerFile = scratch("threads-spdlog");
    g_logger = spdlog::basic_logger_mt("threads_bench", g_loggerFile, true);
    g_logger->set_pattern("%v");  // the message alone, as msgd writes it
    if (flushEachLine) g_logger->flush_on(spdlog::level::info);
  }
  const int thread = state.thread_index();
  int record = 0;
  for (auto _ : state) g_logger->info(kFmtFormat, thread, record++, kPath);
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    g_logger.reset();
    spdlog::drop("threads_bench");
    requireLines(g_loggerFile, static_cast<long>(state.iterations()) * state.threads(), "spdlog");
    unlink(g_loggerFile.c_str());
  }
}

void BM_spdlog_mt_threads_file(benchmark::State &state) { runSpdlogThreads(state, true); }
// The same logger buffered: lines reach the file when its buffer fills.
void BM_spdlog_mt_threads_file_buffered(benchmark::State &state) { runSpdlogThreads(state, false); }

BENCHMARK(BM_msgd_threads_file)->Threads(kThreads)->Iterations(kLinesPerThread)->UseRealTime();
BENCHMARK(BM_spdlog_mt_threads_file)->Threads(kThreads)->Iterations(kLinesPerThread)->UseRealTime();
BENCHMARK(BM_spdlog_mt_threads_file_buffered)->Threads(kThreads)->Iterations(kLinesPerThread)->UseRealTime();

}  // namespace
