// ccConvert against glibc's iconv and ICU's converters on the same 64 KiB
// text, in the same run: single-byte to and from UTF-8, and Shift-JIS to
// UTF-8. The conversion map comes from KVXCONV or the build tree.
#include <benchmark/benchmark.h>

#include <iconv.h>
#include <unicode/ucnv.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cc/cc.h"

#ifndef KVX_BINARY_DIR
#define KVX_BINARY_DIR "."
#endif

namespace {

struct Case {
  const char *kvxFrom, *kvxTo;    // names in the conversion map
  const char *iconvFrom, *iconvTo;
  const char *icuFrom, *icuTo;
};

const Case kLatin1ToUtf8 = {"ISO8859-1", "UTF-8", "ISO-8859-1", "UTF-8", "ISO-8859-1", "UTF-8"};
const Case kUtf8ToLatin1 = {"UTF-8", "ISO8859-1", "UTF-8", "ISO-8859-1", "UTF-8", "ISO-8859-1"};
const Case kSjisToUtf8 = {"SHIFT-JIS", "UTF-8", "SHIFT_JIS", "UTF-8", "Shift_JIS", "UTF-8"};

// 64 KiB of text in the case's source code page, made from a mixed sample by iconv.
std::string sourceText(const Case &c) {
  std::string sample = "Grüße aus Köln, naïve café. ";
  if (c.iconvFrom == std::string("SHIFT_JIS")) sample = "日本語のテキストと ASCII を混ぜた文です。";
  std::string utf8;
  while (utf8.size() < 65536) utf8 += sample;
  if (c.iconvFrom == std::string("UTF-8")) return utf8;
  iconv_t cd = iconv_open(c.iconvFrom, "UTF-8");
  std::string out(utf8.size() * 2, '\0');
  char *in = utf8.data(), *o = out.data();
  size_t inLeft = utf8.size(), outLeft = out.size();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

bool openKvx(const Case &c, kvx::Conversion **h) {
  static bool mapSet = false;
  if (!mapSet) {
    mapSet = true;
    if (!std::getenv("KVXCONV")) setenv("KVXCONV", KVX_BINARY_DIR "/convmap.cp", 1);
  }
  return kvx::ccOpenConversion(c.kvxFrom, c.kvxTo, 0, h) == 0 && *h;
}

void kvxConvert(benchmark::State &state, const Case &c) {
  kvx::Conversion *h = nullptr;
  if (!openKvx(c, &h)) return state.SkipWithError("no conversion map with this pair (KVXCONV)");
  std::string src = sourceText(c);
  std::vector<char> dst(src.size() * 4);
  for (auto _ : state) {
    uint32_t n = 0;
    benchmark::DoNotOptimize(kvx::ccConvert(dst.data(), static_cast<uint32_t>(dst.size()), src.data(),
                                            static_cast<uint32_t>(src.size()), h, &n));
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}

void iconvConvert(benchmark::State &state, const Case &c) {
  iconv_t cd = iconv_open(c.iconvTo, c.iconvFrom);
  std::string src = sourceText(c);
  std::vector<char> dst(src.size() * 4);
  for (auto _ : state) {
    char *in = src.data(), *out = dst.data();
    size_t inLeft = src.size(), outLeft = dst.size();
    benchmark::DoNotOptimize(iconv(cd, &in, &inLeft, &out, &outLeft));
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}

void icuConvert(benchmark::State &state, const Case &c) {
  UErrorCode err = U_ZERO_ERROR;
  UConverter *from = ucnv_open(c.icuFrom, &err), *to = ucnv_open(c.icuTo, &err);
  std::string src = sourceText(c);
  std::vector<char> dst(src.size() * 4);
  std::vector<UChar> pivot(1024);
  for (auto _ : state) {
    err = U_ZERO_ERROR;
    char *out = dst.data();
    const char *in = src.data();
    UChar *ps = pivot.data(), *pt = pivot.data();
    ucnv_convertEx(to, from, &out, dst.data() + dst.size(), &in, src.data() + src.size(), pivot.data(), &ps, &pt,
                   pivot.data() + pivot.size(), true, true, &err);
    benchmark::DoNotOptimize(out);
  }
  ucnv_close(from);
  ucnv_close(to);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}

BENCHMARK_CAPTURE(kvxConvert, latin1_utf8, kLatin1ToUtf8);
BENCHMARK_CAPTURE(iconvConvert, latin1_utf8, kLatin1ToUtf8);
BENCHMARK_CAPTURE(icuConvert, latin1_utf8, kLatin1ToUtf8);
BENCHMARK_CAPTURE(kvxConvert, utf8_latin1, kUtf8ToLatin1);
BENCHMARK_CAPTURE(iconvConvert, utf8_latin1, kUtf8ToLatin1);
BENCHMARK_CAPTURE(icuConvert, utf8_latin1, kUtf8ToLatin1);
BENCHMARK_CAPTURE(kvxConvert, sjis_utf8, kSjisToUtf8);
BENCHMARK_CAPTURE(iconvConvert, sjis_utf8, kSjisToUtf8);
BENCHMARK_CAPTURE(icuConvert, sjis_utf8, kSjisToUtf8);

}  // namespace
