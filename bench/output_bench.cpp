// msgd's whole path (format, route, default writer, standard-output writer,
// the event-log hook) against the floor: one write(2) of the same 61 bytes,
// to /dev/null and to a file, in the same run, the same with the snprintf
// that formats it, and the no-signal pwritev2 msgd makes; and against spdlog's
// single-threaded file sink writing the same line to a file, with a flush
// after every line (each line reaches the file, as msgd's does) and without.
// msgd runs with the event log at level "none", and at "full" with every
// event appended to a file.
#include <benchmark/benchmark.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/basic_file_sink.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <string>
#include <unistd.h>

#include "kvx_bench.h"
#include "kvxlog.h"

namespace {

// The message: a format with arguments, 60 characters once formatted; and
// the typical one of two arguments, a text and a number.
const char kFormat[] = "Unable to open file %s, errno %i (%x)";
const char kTypical[] = "Unable to open file %s, errno %i";
const char kPath[] = "/var/db/orders/orders1.db";
constexpr int kErrno = 2;
constexpr size_t kTextLength = 60;

std::string line() {
  char text[512];
  msgb(text, kFormat, kPath, kErrno, kErrno);
  return std::string(text) + "\n";
}

std::string scratch(const char *name) {
  const char *tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/kvxbench-" + std::to_string(getpid()) + "-" + name;
}

// Standard output goes to `path` for the life of one benchmark; a file is
// rewound now and then (outside the timing) so it does not grow without end.
class Stdout {
 public:
  explicit Stdout(const std::string &path) : path_(path), saved_(dup(1)) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    close(fd);
    rewinds_ = path != "/dev/null";
  }
  ~Stdout() {
    dup2(saved_, 1);
    close(saved_);
    if (rewinds_) unlink(path_.c_str());
  }
  void tick(benchmark::State &state) {
    if (!rewinds_ || (++count_ & 0x3FFF) != 0) return;
    state.PauseTiming();
    lseek(1, 0, SEEK_SET);
    state.ResumeTiming();
  }

 private:
  std::string path_;
  int saved_;
  bool rewinds_ = false;
  unsigned count_ = 0;
};

// The event log for one benchmark: a level and, for "full", an event file
// (rewound likewise) with a registry store and the catalog to register.
class EventLog {
 public:
  explicit EventLog(const char *level) : full_(std::strcmp(level, "full") == 0) {
    evtlevel(level);
    if (!full_) return;
    // A fresh name for each run: the library keeps its event file open for
    // the process and opens another only when KVX_EVENTLOG names another.
    static int runs = 0;
    events_ = scratch(("events" + std::to_string(++runs) + ".log").c_str());
    setenv("KVX_EVENTLOG", ("file:" + events_).c_str(), 1);
    setenv("KVX_REGISTRY_DIR", scratch("registry").c_str(), 1);
    // The set-up only has to find the catalog file; msgd never reads it.
    catalog_ = scratch("kvxmsgs");
    if (FILE *f = std::fopen(catalog_.c_str(), "w")) std::fclose(f);
    setenv("KVXMSGS", catalog_.c_str(), 1);
  }
  ~EventLog() {
    evtlevel("normal");
    if (!full_) return;
    unsetenv("KVX_EVENTLOG");
    unsetenv("KVX_REGISTRY_DIR");
    unsetenv("KVXMSGS");
    unlink(events_.c_str());
    unlink(catalog_.c_str());
    std::string rm = "rm -rf '" + scratch("registry") + "'";
    if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "could not remove the registry store\n");
  }
  void tick(benchmark::State &state) {
    if (!full_ || (++count_ & 0x3FFF) != 0) return;
    state.PauseTiming();
    if (truncate(events_.c_str(), 0) != 0) state.SkipWithError("the event file cannot be rewound");
    state.ResumeTiming();
  }
  // After the run: messages reach the file (one more, in case the file was
  // just rewound).
  void check(benchmark::State &state) {
    if (!full_) return;
    msgd(kFormat, kPath, kErrno, kErrno);
    FILE *f = std::fopen(events_.c_str(), "r");
    char first[512] = "";
    if (!f || !std::fgets(first, sizeof first, f) || !std::strstr(first, "]: event 0: Unable to open file "))
      state.SkipWithError("no events were written to the event file");
    if (f) std::fclose(f);
  }

 private:
  bool full_;
  std::string events_, catalog_;
  unsigned count_ = 0;
};

// The first line of a file that has one.
bool firstLine(FILE *f, char *line, int size) { return f && std::fgets(line, size, f); }

void runMsgd(benchmark::State &state, const std::string &out, const char *level) {
  if (line().size() != kTextLength + 1) {
    state.SkipWithError("the message is not 60 characters long");
    return;
  }
  Stdout to(out);
  EventLog events(level);
  for (auto _ : state) {
    benchmark::DoNotOptimize(msgd(kFormat, kPath, kErrno, kErrno));
    to.tick(state);
    events.tick(state);
  }
  events.check(state);
}

void runWrite(benchmark::State &state, const std::string &out) {
  const std::string bytes = line();
  Stdout to(out);
  for (auto _ : state) {
    benchmark::DoNotOptimize(write(1, bytes.data(), bytes.size()));
    to.tick(state);
  }
}

// What a user writes by hand: the line formatted with snprintf, then one
// write(2) of it.
void runSnprintfWrite(benchmark::State &state, const std::string &out) {
  Stdout to(out);
  char text[512];
  for (auto _ : state) {
    int n = std::snprintf(text, sizeof text, "Unable to open file %s, errno %i (%x)\n", kPath, kErrno, kErrno);
    benchmark::DoNotOptimize(write(1, text, static_cast<size_t>(n)));
    to.tick(state);
  }
}

// The typical two-argument line, by msgd and by hand.
void runMsgdTypical(benchmark::State &state, const std::string &out) {
  Stdout to(out);
  EventLog events("none");
  for (auto _ : state) {
    benchmark::DoNotOptimize(msgd(kTypical, kPath, kErrno));
    to.tick(state);
  }
}

void runSnprintfWriteTypical(benchmark::State &state, const std::string &out) {
  Stdout to(out);
  char text[512];
  for (auto _ : state) {
    int n = std::snprintf(text, sizeof text, "Unable to open file %s, errno %i\n", kPath, kErrno);
    benchmark::DoNotOptimize(write(1, text, static_cast<size_t>(n)));
    to.tick(state);
  }
}

// The write msgd makes where the kernel takes the no-signal flag: pwritev2
// with RWF_NOSIGNAL, against the plain write(2) above.
void runPwritev2(benchmark::State &state, const std::string &out) {
  const std::string bytes = line();
  Stdout to(out);
  struct iovec v = {const_cast<char *>(bytes.data()), bytes.size()};
  for (auto _ : state) {
    benchmark::DoNotOptimize(pwritev2(1, &v, 1, -1, 0x100));
    to.tick(state);
  }
}

// The floor of what the standard-output writer does per message: the type
// test (fstat) and the one write.
void runTypedWrite(benchmark::State &state, const std::string &out) {
  const std::string bytes = line();
  Stdout to(out);
  for (auto _ : state) {
    struct stat st;
    benchmark::DoNotOptimize(fstat(1, &st));
    benchmark::DoNotOptimize(write(1, bytes.data(), bytes.size()));
    to.tick(state);
  }
}

// The cheapest per-line test of whether write(2) may raise SIGPIPE: the
// host's disposition of the signal asked before the write (an ignored
// SIGPIPE cannot end the host, whatever standard output is).
void runSigactionWrite(benchmark::State &state, const std::string &out) {
  const std::string bytes = line();
  Stdout to(out);
  for (auto _ : state) {
    struct sigaction now;
    benchmark::DoNotOptimize(sigaction(SIGPIPE, nullptr, &now));
    benchmark::DoNotOptimize(write(1, bytes.data(), bytes.size()));
    to.tick(state);
  }
}

// spdlog as a user sets it up for plain lines: the message alone, a
// single-threaded file sink, a flush after every line or none. The file is
// emptied now and then (outside the timing); the sink appends, so it goes on
// at the new end.
void runSpdlog(benchmark::State &state, bool flushEachLine) {
  const std::string path = scratch("spdlog.log");
  {
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_st>(path, true);
    spdlog::logger log("bench", sink);
    log.set_pattern("%v");
    if (flushEachLine) log.flush_on(spdlog::level::info);
    unsigned count = 0;
    for (auto _ : state) {
      log.info("Unable to open file {}, errno {} (0x{:x})", kPath, kErrno, kErrno);
      if ((++count & 0x3FFF) == 0) {
        state.PauseTiming();
        log.flush();
        if (truncate(path.c_str(), 0) != 0) state.SkipWithError("the log file cannot be emptied");
        state.ResumeTiming();
      }
    }
    log.flush();
  }
  FILE *f = std::fopen(path.c_str(), "r");
  char first[512] = "";
  if (firstLine(f, first, sizeof first) && std::strcmp(first, line().c_str()) != 0)
    state.SkipWithError("spdlog did not write the same line");
  if (f) std::fclose(f);
  unlink(path.c_str());
}

void BM_write_null(benchmark::State &state) { runWrite(state, "/dev/null"); }
void BM_snprintf_write_null(benchmark::State &state) { runSnprintfWrite(state, "/dev/null"); }
void BM_snprintf_write_file(benchmark::State &state) { runSnprintfWrite(state, scratch("stdout")); }
void BM_pwritev2_null(benchmark::State &state) { runPwritev2(state, "/dev/null"); }
void BM_pwritev2_file(benchmark::State &state) { runPwritev2(state, scratch("stdout")); }
void BM_fstat_write_null(benchmark::State &state) { runTypedWrite(state, "/dev/null"); }
void BM_fstat_write_file(benchmark::State &state) { runTypedWrite(state, scratch("stdout")); }
void BM_sigaction_write_null(benchmark::State &state) { runSigactionWrite(state, "/dev/null"); }
void BM_sigaction_write_file(benchmark::State &state) { runSigactionWrite(state, scratch("stdout")); }
void BM_write_file(benchmark::State &state) { runWrite(state, scratch("stdout")); }
void BM_msgd_null_none(benchmark::State &state) { runMsgd(state, "/dev/null", "none"); }
void BM_msgd_file_none(benchmark::State &state) { runMsgd(state, scratch("stdout"), "none"); }
void BM_msgd_null_full_evtfile(benchmark::State &state) { runMsgd(state, "/dev/null", "full"); }
void BM_msgd_file_full_evtfile(benchmark::State &state) { runMsgd(state, scratch("stdout"), "full"); }
void BM_msgd_null_typical(benchmark::State &state) { runMsgdTypical(state, "/dev/null"); }
void BM_msgd_file_typical(benchmark::State &state) { runMsgdTypical(state, scratch("stdout")); }
void BM_snprintf_write_null_typical(benchmark::State &state) { runSnprintfWriteTypical(state, "/dev/null"); }
void BM_snprintf_write_file_typical(benchmark::State &state) { runSnprintfWriteTypical(state, scratch("stdout")); }
void BM_spdlog_file_flush(benchmark::State &state) { runSpdlog(state, true); }
void BM_spdlog_file(benchmark::State &state) { runSpdlog(state, false); }
KVX_BENCHMARK(BM_write_null);
KVX_BENCHMARK(BM_snprintf_write_null);
KVX_BENCHMARK(BM_pwritev2_null);
KVX_BENCHMARK(BM_fstat_write_null);
KVX_BENCHMARK(BM_sigaction_write_null);
KVX_BENCHMARK(BM_msgd_null_none);
KVX_BENCHMARK(BM_msgd_null_full_evtfile);
KVX_BENCHMARK(BM_write_file);
KVX_BENCHMARK(BM_snprintf_write_file);
KVX_BENCHMARK(BM_pwritev2_file);
KVX_BENCHMARK(BM_fstat_write_file);
KVX_BENCHMARK(BM_sigaction_write_file);
KVX_BENCHMARK(BM_msgd_file_none);
KVX_BENCHMARK(BM_msgd_file_full_evtfile);
KVX_BENCHMARK(BM_msgd_null_typical);
KVX_BENCHMARK(BM_snprintf_write_null_typical);
KVX_BENCHMARK(BM_msgd_file_typical);
KVX_BENCHMARK(BM_snprintf_write_file_typical);
KVX_BENCHMARK(BM_spdlog_file_flush);
KVX_BENCHMARK(BM_spdlog_file);

}  // namespace
