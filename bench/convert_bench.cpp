// ccConvert against glibc's iconv and ICU's converters in the same run, on
// 80-byte messages (per-call cost: what a caller does per message with an
// already-open descriptor or converter) and on 1 MB buffers. Before timing,
// each case checks that ccConvert gives iconv's bytes, so a fast wrong
// converter cannot pass. The conversion map comes from KVXCONV or the build tree.
#include <benchmark/benchmark.h>

#include <iconv.h>
#include <unicode/ucnv.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cc/cc.h"

#ifndef KVX_BINARY_DIR
// Without a build-supplied path, the fallback map is looked up as ./convmap.cp, relative to the
// working directory.
#define KVX_BINARY_DIR "."
#endif

namespace {

// UTF-16 is ICU's own in-memory form, so ToUChars needs only the source converter and FromUChars
// only the target; Convert needs both, with a UTF-16 pivot between them.
enum class Icu { Convert, ToUChars, FromUChars };   // how ICU is driven

struct Case {
  const char *kvxFrom, *kvxTo;   // names in the conversion map
  const char *iconvFrom, *iconvTo;
  const char *icuFrom, *icuTo;
  Icu icu;
  const char *sample;            // UTF-8 text the source is made from
  uint32_t unit;                 // ccConvert counts dstSize in these bytes
};

// Typical log lines of each script, mostly words with some ASCII.
const char kWestern[] =
    "Fehler beim Öffnen der Datei «Übersicht.dat»: Zugriff verweigert (Größe 12 KB). "
    "Le fichier « données.txt » est verrouillé par l'opération précédente; réessayez. "
    "La conexión con el servidor falló: tiempo de espera agotado, reintento número 3. ";
const char kJapanese[] =
    "ファイル「設定.ini」を開けませんでした: アクセスが拒否されました (コード 5)。"
    "データベースへの接続がタイムアウトしました。再試行します (3 回目)。";
const char kChinese[] =
    "无法打开文件“配置.ini”：拒绝访问（错误代码 5）。"
    "与服务器的连接已超时，正在重新连接，第 3 次尝试。";
const char kMixed[] =
    "Fehler beim Öffnen der Datei «Übersicht.dat»: Zugriff verweigert (Größe 12 KB). "
    "ファイル「設定.ini」を開けませんでした (コード 5)。无法打开文件“配置.ini”：拒绝访问。"
    "Connection to server db-01 timed out after 30 s; retrying (attempt 3 of 5). ";

// iconv is asked for UTF-16LE because its plain UTF-16 output starts with a byte order mark, which
// would enter the byte comparison in kvxConvert.
const Case kUtf8ToUtf16 = {"UTF-8", "UTF-16", "UTF-8", "UTF-16LE", "UTF-8", "", Icu::ToUChars, kMixed, 2};
const Case kUtf16ToUtf8 = {"UTF-16", "UTF-8", "UTF-16LE", "UTF-8", "", "UTF-8", Icu::FromUChars, kMixed, 1};
const Case kLatin1ToUtf8 = {"ISO8859-1", "UTF-8", "ISO-8859-1", "UTF-8", "ISO-8859-1", "UTF-8", Icu::Convert,
                            kWestern, 1};
const Case kUtf8ToLatin1 = {"UTF-8", "ISO8859-1", "UTF-8", "ISO-8859-1", "UTF-8", "ISO-8859-1", Icu::Convert,
                            kWestern, 1};
const Case kIbm850ToUtf8 = {"IBM850", "UTF-8", "IBM850", "UTF-8", "ibm-850", "UTF-8", Icu::Convert, kWestern, 1};
const Case kUtf8ToIbm850 = {"UTF-8", "IBM850", "UTF-8", "IBM850", "UTF-8", "ibm-850", Icu::Convert, kWestern, 1};
const Case kSjisToUtf8 = {"SHIFT-JIS", "UTF-8", "SHIFT_JIS", "UTF-8", "Shift_JIS", "UTF-8", Icu::Convert,
                          kJapanese, 1};
const Case kUtf8ToSjis = {"UTF-8", "SHIFT-JIS", "UTF-8", "SHIFT_JIS", "UTF-8", "Shift_JIS", Icu::Convert,
                          kJapanese, 1};
const Case kGb2312ToUtf8 = {"GB2312", "UTF-8", "GB2312", "UTF-8", "GB2312", "UTF-8", Icu::Convert, kChinese, 1};

constexpr size_t kMessage = 80;
constexpr size_t kBuffer = 1 << 20;

// Returns an empty string when iconv lacks the pair. iconv's result is not examined: conversion
// stops at the first invalid or incomplete sequence and the text before it is returned, which
// sourceText relies on when it passes a cut-off tail.
std::string iconvAll(const char *from, const char *to, const std::string &src) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  // Four bytes out per byte in covers the widest growth used here, a single-byte character
  // becoming UTF-32.
  std::string out(src.size() * 4 + 16, '\0');
  char *in = const_cast<char *>(src.data()), *o = out.data();
  size_t inLeft = src.size(), outLeft = out.size();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// The sample in the source code page, cut at a character boundary to at most
// size bytes (a message) or repeated up to size bytes (a buffer).
std::string sourceText(const Case &c, size_t size) {
  std::string unit = iconvAll("UTF-8", c.iconvFrom, c.sample);
  // At least one copy goes in even if it is longer than size; after that, copies are added only
  // while they fit whole.
  std::string text;
  while (text.size() + unit.size() <= size || text.empty()) text += unit;
  // A buffer normally ends here, somewhat under size, because it holds whole copies of the sample
  // and is not padded.
  if (text.size() <= size) return text;
  // Cut: the longest prefix of whole characters (as iconv reads them) within size.
  std::string asUtf32 = iconvAll(c.iconvFrom, "UTF-32LE", text.substr(0, size + 8));
  // Drops one character at a time until the text fits again in the source code page. For UTF-16
  // and size 80, 88 bytes give 44 characters; 44 to 41 encode to 88, 86, 84 and 82 bytes, and 40
  // gives 80.
  for (size_t chars = asUtf32.size() / 4; chars > 0; --chars) {
    std::string back = iconvAll("UTF-32LE", c.iconvFrom, asUtf32.substr(0, chars * 4));
    if (back.size() <= size) return back;
  }
  return text.substr(0, size);
}

// Null means the pair could not be opened; kvxConvert turns that into a skipped benchmark.
kvx::Conversion *openKvx(const Case &c) {
  static bool mapSet = false;
  if (!mapSet) {
    mapSet = true;
    // A KVXCONV already in the environment wins. The variable has to be in place before the first
    // ccOpenConversion call below.
    if (!std::getenv("KVXCONV")) setenv("KVXCONV", KVX_BINARY_DIR "/convmap.cp", 1);
  }
  kvx::Conversion *h = nullptr;
  return kvx::ccOpenConversion(c.kvxFrom, c.kvxTo, 0x2, &h) == 0 ? h : nullptr;
}

void kvxConvert(benchmark::State &state, const Case &c, size_t size) {
  kvx::Conversion *h = openKvx(c);
  if (!h) return state.SkipWithError("no conversion map with this pair (KVXCONV)");
  std::string src = sourceText(c, size);
  std::vector<char> dst(src.size() * 4 + 64);
  // An 80-byte source gives a 384-byte buffer, passed as 384 units for UTF-8 output but 192 for
  // UTF-16.
  uint32_t units = static_cast<uint32_t>(dst.size() / c.unit), n = 0;
  int16_t r = kvx::ccConvert(dst.data(), units, src.data(), static_cast<uint32_t>(src.size()), h, &n);
  // n is taken as a byte count here, even where the capacity was given in 2-byte units.
  if (r != 0 || std::string(dst.data(), n) != iconvAll(c.iconvFrom, c.iconvTo, src))
    return state.SkipWithError("ccConvert does not give iconv's bytes for this text");
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        kvx::ccConvert(dst.data(), units, src.data(), static_cast<uint32_t>(src.size()), h, &n));
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  // All three runners count source bytes, not output, so their throughput figures compare
  // directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}

void iconvConvert(benchmark::State &state, const Case &c, size_t size) {
  iconv_t cd = iconv_open(c.iconvTo, c.iconvFrom);
  std::string src = sourceText(c, size);
  std::vector<char> dst(src.size() * 4 + 64);
  for (auto _ : state) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);   // from the initial state, as for each new message
    // iconv advances these pointers and lowers the counts, so they are set afresh each time;
    // otherwise the second pass would find no input left.
    char *in = src.data(), *out = dst.data();
    size_t inLeft = src.size(), outLeft = dst.size();
    benchmark::DoNotOptimize(iconv(cd, &in, &inLeft, &out, &outLeft));
    benchmark::ClobberMemory();
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}

void icuConvert(benchmark::State &state, const Case &c, size_t size) {
  // ICU calls do nothing once this holds a failure, so one test after both opens covers either of
  // them.
  UErrorCode err = U_ZERO_ERROR;
  UConverter *from = *c.icuFrom ? ucnv_open(c.icuFrom, &err) : nullptr;
  UConverter *to = *c.icuTo ? ucnv_open(c.icuTo, &err) : nullptr;
  if (U_FAILURE(err)) return state.SkipWithError("ICU has no converter for this pair");
  std::string src = sourceText(c, size);
  std::vector<char> dst(src.size() * 4 + 64);
  auto *units = reinterpret_cast<UChar *>(dst.data());
  // Capacity in UChars of two bytes each, not in bytes.
  int32_t unitCap = static_cast<int32_t>(dst.size() / 2);
  UChar pivot[1024];
  for (auto _ : state) {
    // Cleared per message, since a failure left from one pass would turn the following conversions
    // into no-ops.
    err = U_ZERO_ERROR;
    int32_t n = 0;
    if (c.icu == Icu::ToUChars) {
      n = ucnv_toUChars(from, units, unitCap, src.data(), static_cast<int32_t>(src.size()), &err);
    } else if (c.icu == Icu::FromUChars) {
      n = ucnv_fromUChars(to, dst.data(), static_cast<int32_t>(dst.size()),
                          reinterpret_cast<const UChar *>(src.data()), static_cast<int32_t>(src.size() / 2), &err);
    } else {
      char *out = dst.data();
      const char *in = src.data();
      // Both pivot pointers start at the same place, meaning the pivot is empty. Sources longer
      // than its 1024 units pass through it in pieces within the one call; the two true arguments
      // reset the converters first and mark the input as complete.
      UChar *ps = pivot, *pt = pivot;
      ucnv_convertEx(to, from, &out, dst.data() + dst.size(), &in, src.data() + src.size(), pivot, &ps, &pt,
                     pivot + 1024, true, true, &err);
      n = static_cast<int32_t>(out - dst.data());
    }
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  // Either converter may be null here, which ucnv_close accepts.
  ucnv_close(from);
  ucnv_close(to);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}

// Registers six benchmarks per case, such as kvxConvert/utf8_utf16_80. They use BENCHMARK_CAPTURE
// directly, so KVX_BENCH_ITERATIONS has no effect on them. The last line leaves its semicolon to
// the place of use.
#define KVX_CONVERT_BENCH(name, c)                          \
  BENCHMARK_CAPTURE(kvxConvert, name##_80, c, kMessage);    \
  BENCHMARK_CAPTURE(iconvConvert, name##_80, c, kMessage);  \
  BENCHMARK_CAPTURE(icuConvert, name##_80, c, kMessage);    \
  BENCHMARK_CAPTURE(kvxConvert, name##_1M, c, kBuffer);     \
  BENCHMARK_CAPTURE(iconvConvert, name##_1M, c, kBuffer);   \
  BENCHMARK_CAPTURE(icuConvert, name##_1M, c, kBuffer)

KVX_CONVERT_BENCH(utf8_utf16, kUtf8ToUtf16);
KVX_CONVERT_BENCH(utf16_utf8, kUtf16ToUtf8);
KVX_CONVERT_BENCH(latin1_utf8, kLatin1ToUtf8);
KVX_CONVERT_BENCH(utf8_latin1, kUtf8ToLatin1);
KVX_CONVERT_BENCH(ibm850_utf8, kIbm850ToUtf8);
KVX_CONVERT_BENCH(utf8_ibm850, kUtf8ToIbm850);
KVX_CONVERT_BENCH(sjis_utf8, kSjisToUtf8);
KVX_CONVERT_BENCH(utf8_sjis, kUtf8ToSjis);
KVX_CONVERT_BENCH(gb2312_utf8, kGb2312ToUtf8);

}  // namespace
