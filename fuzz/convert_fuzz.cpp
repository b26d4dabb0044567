// Every converter of the build's conversion map (KVX_BINARY_DIR/convmap.cp)
// on arbitrary source bytes: the first byte chooses the pair, the rest is the
// source, converted with ample room, the worst-case size and one byte less.
#include <cstdlib>

#include "fuzz_convert_common.h"
#include "support.h"

namespace {
struct Pair {
  const char *from, *to;
};
// One pair or more of every kind the map holds, and two-step conversions.
const Pair kPairs[] = {
    {"ISO8859-1", "UTF-8"},  {"UTF-8", "ISO8859-1"},  {"ISO8859-15", "UTF-8"}, {"UTF-8", "ISO8859-15"},
    {"IBM850", "UTF-8"},     {"UTF-8", "IBM850"},     {"CP1252", "UTF-8"},     {"UTF-8", "CP1252"},
    {"ISO8859-1", "IBM850"}, {"KOI8-R", "CP1251"},    {"SHIFT-JIS", "UTF-8"},  {"UTF-8", "SHIFT-JIS"},
    {"SHIFT-JIS", "UTF-16"}, {"UTF-16", "SHIFT-JIS"}, {"SHIFT-JIS", "UTF-16BE"}, {"UTF-16BE", "SHIFT-JIS"},
    {"GB2312", "UTF-8"},     {"UTF-8", "GB2312"},     {"CP936", "UTF-8"},      {"UTF-8", "CP936"},
    {"BIG-5", "UTF-8"},      {"UTF-8", "BIG-5"},      {"CP949", "UTF-16LE"},   {"UTF-16LE", "CP949"},
    {"SHIFT-JIS", "EUCJIS"}, {"EUCJIS", "SHIFT-JIS"}, {"UTF-16", "UTF-8"},     {"UTF-8", "UTF-16"},
    {"UTF-16BE", "UTF-8"},   {"UTF-8", "UTF-16BE"},   {"UTF-32", "UTF-8"},     {"UTF-8", "UTF-32"},
    {"UTF-32BE", "UTF-8"},   {"UTF-8", "UTF-32BE"},   {"UTF-16", "UTF-32"},    {"UTF-32", "UTF-16"},
    {"UTF-16BE", "UTF-32BE"}, {"UTF-32BE", "UTF-16BE"}, {"UTF-16LE", "ISO8859-15"}, {"ISO8859-7", "UTF-16BE"},
    {"UTF-32LE", "SHIFT-JIS"}, {"EUCJIS", "UTF-8"},   {"KOI8-R", "UTF-32BE"}, {"UTF-8", "EUCJIS"},
};
constexpr size_t kPairCount = sizeof kPairs / sizeof kPairs[0];
kvx::Conversion *g_handles[kPairCount];

void openAll() {
  setenv("KVXCONV", KVX_BINARY_DIR "/convmap.cp", 1);
  for (size_t i = 0; i < kPairCount; ++i)
    if (kvx::ccOpenConversion(kPairs[i].from, kPairs[i].to, 0x2, &g_handles[i]) != 0 || !g_handles[i]) {
      std::fprintf(stderr, "convert_fuzz: no conversion %s > %s in %s/convmap.cp\n", kPairs[i].from, kPairs[i].to,
                   KVX_BINARY_DIR);
      std::abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  kvx::fuzz::quietPlatform();
  static bool opened = (openAll(), true);
  (void)opened;
  if (size < 1) return 0;
  kvx::fuzz::convertAllWays(g_handles[data[0] % kPairCount], data + 1, size - 1);
  return 0;
}
