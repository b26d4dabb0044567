// Catalog messages against the runtime doing the same by hand and against
// catgets(3), in the same run, over one set of 2,000 messages compiled both
// as a kvxlog catalog and with gencat(1): msgp of cached messages against
// catgets + snprintf and against msgb of the same text; the first use of
// each message (one record read) against a positioned read of the record
// plus snprintf; message 140 (never cached) likewise; and msgClose with the
// next msgp against catclose + catopen + catgets + snprintf.
#include <benchmark/benchmark.h>

#include <nl_types.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "catalog/compiler.h"
#include "kvx_bench.h"
#include "kvxlog.h"

namespace {

constexpr int kMessages = 2000;
// The messages stand above the library's own numbers, whose texts the
// compiler holds to the arguments the library passes; 140, never cached,
// stands at its own number.
constexpr int kFirst = 20001;
constexpr int kUncached = 140;
constexpr char kText[] = "%BUnable to open file %s, errno %i (%x), message ";
constexpr char kPrintf[] = "Unable to open file %s, errno %d (0x%x), message ";
constexpr char kPath[] = "/var/db/orders123.db";
constexpr int kTypicalFirst = 30001;
constexpr char kTypicalText[] = "%BUnable to open file %s, errno %i, message ";
constexpr char kTypicalPrintf[] = "Unable to open file %s, errno %d, message ";

std::string scratch(const char *name) { return "/tmp/kvxbench-" + std::to_string(getpid()) + "-" + name; }

// Messages kFirst to kFirst + 1999 and 140, each its number at the end.
const std::string &catalogFile() {
  static std::string path;
  if (!path.empty()) return path;
  std::string src;
  src += std::to_string(kUncached) + "\t" + kText + std::to_string(kUncached) + "\n";
  for (int n = kFirst; n < kFirst + kMessages; ++n) src += std::to_string(n) + "\t" + kText + std::to_string(n) + "\n";
  for (int n = kTypicalFirst; n < kTypicalFirst + kMessages; ++n)
    src += std::to_string(n) + "\t" + kTypicalText + std::to_string(n) + "\n";
  kvx::CatImage img;
  char err[128];
  if (kvx::catCompile(src.data(), src.size(), &img, err, sizeof err) != 0) std::abort();
  path = scratch("catalog.kvxmsgs");
  FILE *f = std::fopen(path.c_str(), "wb");
  std::fwrite(img.bytes, 1, img.size, f);
  std::fclose(f);
  kvx::catImageFree(&img);
  return path;
}

// The catalog in use for one benchmark, and closed and forgotten after it,
// so that the other benchmarks of the run find their own.
struct UseCatalog {
  UseCatalog() { evtsetkvxmsg(catalogFile().c_str()); }
  ~UseCatalog() {
    msgClose();
    evtsetkvxmsg("");
  }
};

// The same messages as set 1 of a gencat catalog, the typical ones as set 2.
const std::string &gencatFile() {
  static std::string path;
  if (!path.empty()) return path;
  std::string src = scratch("msgs.src");
  FILE *f = std::fopen(src.c_str(), "w");
  std::fprintf(f, "$set 1\n");
  for (int n = 1; n <= kMessages; ++n) std::fprintf(f, "%d %s%d\n", n, kPrintf, n);
  std::fprintf(f, "$set 2\n");
  for (int n = 1; n <= kMessages; ++n) std::fprintf(f, "%d %s%d\n", n, kTypicalPrintf, n);
  std::fclose(f);
  path = scratch("msgs.cat");
  std::string cmd = "gencat '" + path + "' '" + src + "'";
  if (std::system(cmd.c_str()) != 0) path.clear();
  unlink(src.c_str());
  return path;
}

// A set of 2,000 messages: its first number, the gencat set holding the
// same texts, the printf format of those, and msgp and snprintf of one of
// them with the set's arguments.
struct MessageSet {
  int first;
  int gencatSet;
  const char *printfText;
  char *(*say)(int n, char *out);
  int (*print)(char *out, const char *fmt);
};
const MessageSet kThreeArguments = {
    kFirst, 1, kPrintf, [](int n, char *out) { return msgp(0, n, out, kPath, 2, 2); },
    [](char *out, const char *fmt) { return std::snprintf(out, 512, fmt, kPath, 2, 2); }};
const MessageSet kTypical = {kTypicalFirst, 2, kTypicalPrintf,
                             [](int n, char *out) { return msgp(0, n, out, kPath, 2); },
                             [](char *out, const char *fmt) { return std::snprintf(out, 512, fmt, kPath, 2); }};

int next(const MessageSet &set, int n) { return n + 1 < set.first + kMessages ? n + 1 : set.first; }

void runCached(benchmark::State &state, const MessageSet &set) {
  UseCatalog use;
  char out[512];
  for (int n = set.first; n < set.first + kMessages; ++n) set.say(n, out);  // every message into the cache
  int n = set.first;
  for (auto _ : state) {
    benchmark::DoNotOptimize(set.say(n, out));
    benchmark::ClobberMemory();
    n = next(set, n);
  }
}

void runCatgets(benchmark::State &state, const MessageSet &set) {
  if (gencatFile().empty()) return state.SkipWithError("gencat could not compile the messages");
  nl_catd cat = catopen(gencatFile().c_str(), 0);
  if (cat == reinterpret_cast<nl_catd>(-1)) return state.SkipWithError("catopen failed");
  char out[512];
  int n = set.first;
  for (auto _ : state) {
    const char *fmt = catgets(cat, set.gencatSet, n - set.first + 1, set.printfText);
    benchmark::DoNotOptimize(set.print(out, fmt));
    benchmark::ClobberMemory();
    n = next(set, n);
  }
  catclose(cat);
}

// Each message's first use: the cache is dropped (outside the timing) after
// every 2,000, and the catalog opened again through message 140, which is
// never cached.
void runFirstUse(benchmark::State &state, const MessageSet &set) {
  UseCatalog use;
  char out[512];
  msgp(0, kUncached, out, kPath, 2, 2);
  int n = set.first;
  for (auto _ : state) {
    benchmark::DoNotOptimize(set.say(n, out));
    benchmark::ClobberMemory();
    n = next(set, n);
    if (n == set.first) {
      state.PauseTiming();
      msgClose();
      msgp(0, kUncached, out, kPath, 2, 2);
      state.ResumeTiming();
    }
  }
  msgClose();
}

void BM_msgp_cached(benchmark::State &state) { runCached(state, kThreeArguments); }
void BM_catgets_snprintf(benchmark::State &state) { runCatgets(state, kThreeArguments); }
void BM_msgp_first_use(benchmark::State &state) { runFirstUse(state, kThreeArguments); }
// The typical text: msgp cached and at its first use, catgets + snprintf of
// the same text (set 2).
void BM_msgp_cached_typical(benchmark::State &state) { runCached(state, kTypical); }
void BM_catgets_snprintf_typical(benchmark::State &state) { runCatgets(state, kTypical); }
void BM_msgp_first_use_typical(benchmark::State &state) { runFirstUse(state, kTypical); }
KVX_BENCHMARK(BM_msgp_cached);
KVX_BENCHMARK(BM_catgets_snprintf);
KVX_BENCHMARK(BM_msgp_first_use);
KVX_BENCHMARK(BM_msgp_cached_typical);
KVX_BENCHMARK(BM_catgets_snprintf_typical);
KVX_BENCHMARK(BM_msgp_first_use_typical);

void BM_msgp_read(benchmark::State &state) {
  UseCatalog use;
  char out[512];
  msgp(0, kUncached, out, kPath, 2, 2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(msgp(0, kUncached, out, kPath, 2, 2));
    benchmark::ClobberMemory();
  }
}
KVX_BENCHMARK(BM_msgp_read);

// By hand: the record's 81 bytes with one pread, then snprintf.
void BM_pread_snprintf(benchmark::State &state) {
  int fd = open(catalogFile().c_str(), O_RDONLY);
  char rec[81], out[512];
  int n = kFirst;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pread(fd, rec, sizeof rec, n * 81));
    benchmark::DoNotOptimize(std::snprintf(out, sizeof out, kPrintf, kPath, 2, 2));
    benchmark::ClobberMemory();
    n = next(kThreeArguments, n);
  }
  close(fd);
}
KVX_BENCHMARK(BM_pread_snprintf);

void BM_msgClose_msgp(benchmark::State &state) {
  UseCatalog use;
  char out[512];
  int n = kFirst;
  for (auto _ : state) {
    msgClose();
    benchmark::DoNotOptimize(msgp(0, n, out, kPath, 2, 2));
    benchmark::ClobberMemory();
    n = next(kThreeArguments, n);
  }
}
KVX_BENCHMARK(BM_msgClose_msgp);

void BM_catclose_catopen_catgets(benchmark::State &state) {
  if (gencatFile().empty()) return state.SkipWithError("gencat could not compile the messages");
  nl_catd cat = catopen(gencatFile().c_str(), 0);
  char out[512];
  int n = kFirst;
  for (auto _ : state) {
    catclose(cat);
    cat = catopen(gencatFile().c_str(), 0);
    const char *fmt = catgets(cat, 1, n - kFirst + 1, kPrintf);
    benchmark::DoNotOptimize(std::snprintf(out, sizeof out, fmt, kPath, 2, 2));
    benchmark::ClobberMemory();
    n = next(kThreeArguments, n);
  }
  catclose(cat);
}
KVX_BENCHMARK(BM_catclose_catopen_catgets);

// The same text formatted from a literal format: what a cached catalog
// message costs beyond its formatting.
void BM_msgb_catalog_text(benchmark::State &state) {
  char out[512];
  for (auto _ : state) {
    benchmark::DoNotOptimize(msgb(out, "%BUnable to open file %s, errno %i (%x), message 1234", kPath, 2, 2));
    benchmark::ClobberMemory();
  }
}
KVX_BENCHMARK(BM_msgb_catalog_text);

void BM_snprintf_message(benchmark::State &state) {
  char out[512];
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        std::snprintf(out, sizeof out, "Unable to open file %s, errno %d (0x%x), message 1234", kPath, 2, 2));
    benchmark::ClobberMemory();
  }
}
KVX_BENCHMARK(BM_snprintf_message);

// msgb of the typical text.
void BM_msgb_catalog_text_typical(benchmark::State &state) {
  char out[512];
  for (auto _ : state) {
    benchmark::DoNotOptimize(msgb(out, "%BUnable to open file %s, errno %i, message 31234", kPath, 2));
    benchmark::ClobberMemory();
  }
}
KVX_BENCHMARK(BM_msgb_catalog_text_typical);

}  // namespace
