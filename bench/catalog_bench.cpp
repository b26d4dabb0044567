// Catalog messages against the runtime doing the same by hand, in the same
// run: msgp of a cached message against snprintf of its text and against msgb
// of the same text (the cost of the catalog lookup itself), and msgp of
// message 140 (never cached: one record read each time) against a positioned
// read of the record plus snprintf.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "catalog/compiler.h"
#include "kvxlog.h"

namespace {

constexpr char kText[] = "%BUnable to open file %s, errno %i (%x)";
constexpr char kPrintf[] = "Unable to open file %s, errno %d (0x%x)";
constexpr char kPath[] = "/var/db/orders123.db";

// A catalog with the text as messages 5 and 140, in the temp folder.
const std::string &catalogFile() {
  static std::string path;
  if (!path.empty()) return path;
  std::string src = std::string("5\t") + kText + "\n140\t" + kText + "\n";
  kvx::CatImage img;
  char err[128];
  if (kvx::catCompile(src.data(), src.size(), &img, err, sizeof err) != 0) std::abort();
  path = "/tmp/kvxbench-kvxmsgs-" + std::to_string(getpid());
  FILE *f = std::fopen(path.c_str(), "wb");
  std::fwrite(img.bytes, 1, img.size, f);
  std::fclose(f);
  kvx::catImageFree(&img);
  evtsetkvxmsg(path.c_str());
  return path;
}

void catalogMessage(benchmark::State &state, int number) {
  catalogFile();
  char out[512];
  msgp(0, number, out, kPath, 2, 2);   // opens the catalog (and caches message 5)
  for (auto _ : state) {
    char *end = msgp(0, number, out, kPath, 2, 2);
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
  msgClose();
}

void BM_msgp_cached(benchmark::State &state) { catalogMessage(state, 5); }
BENCHMARK(BM_msgp_cached);

void BM_msgp_read(benchmark::State &state) { catalogMessage(state, 140); }
BENCHMARK(BM_msgp_read);

// The same text formatted from a literal format: what a cached catalog
// message costs beyond its formatting.
void BM_msgb_catalog_text(benchmark::State &state) {
  char out[512];
  for (auto _ : state) {
    unsigned flags = msgb(out, kText, kPath, 2, 2);
    benchmark::DoNotOptimize(flags);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_msgb_catalog_text);

void BM_snprintf_message(benchmark::State &state) {
  char out[512];
  for (auto _ : state) {
    int n = std::snprintf(out, sizeof out, kPrintf, kPath, 2, 2);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_snprintf_message);

void BM_pread_snprintf(benchmark::State &state) {
  int fd = open(catalogFile().c_str(), O_RDONLY);
  char rec[81], out[512];
  for (auto _ : state) {
    ssize_t got = pread(fd, rec, sizeof rec, 140 * 81);
    benchmark::DoNotOptimize(got);
    int n = std::snprintf(out, sizeof out, kPrintf, kPath, 2, 2);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  close(fd);
}
BENCHMARK(BM_pread_snprintf);

}  // namespace
