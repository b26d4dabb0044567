// kvxlog convert --from CP --to CP: standard input to standard output through
// the conversion engine and the conversion map, like iconv(1), a chunk at a
// time (memory does not grow with the input; a character cut by the end of a
// chunk is carried into the next). Exit status 0, 1 invalid input (with its
// byte offset), 2 characters without mapping were replaced, 3 the conversion
// cannot be made. Library messages go to stderr so they never mix with the
// converted bytes.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cc/cc.h"
#include "cc/cc_kinds.h"
#include "cc/cc_map.h"
#include "cc/mapfile.h"
#include "commands.h"
#include "os/os.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace kvx::cli {
namespace {

constexpr int kExitInvalid = 1, kExitReplaced = 2, kExitFailed = 3;
constexpr size_t kChunk = size_t{256} << 10;      // input bytes converted at a time
constexpr size_t kAllValid = static_cast<size_t>(-1);
constexpr char kIncomplete[] = "incomplete character at the end of the input";

int usage(std::FILE *to) {
  std::fprintf(to,
               "usage: kvxlog convert --from CODEPAGE --to CODEPAGE [--map FILE]\n\n"
               "Converts standard input to standard output with the conversion map (found through\n"
               "KVXCONV, or convmap.cp in the install directory, or named by --map).\n"
               "Exit status: 0 converted; 1 invalid input (the message gives its byte offset; what came\n"
               "before it is written); 2 some characters had no mapping and were replaced; 3 no such\n"
               "conversion, no map, or an input or output error.\n");
  return to == stdout ? 0 : kExitFailed;
}

int32_t writeToStderr(const void *b, uint32_t n) {
  return static_cast<int32_t>(std::fwrite(b, 1, n, stderr));
}

bool startsWith(const std::string &s, const char *p) { return s.compare(0, std::strlen(p), p) == 0; }

std::string upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Where a Unicode-form input first goes wrong, with what is wrong in why.
size_t checkUtf8(const uint8_t *s, size_t n, const char *&why) {
  for (size_t i = 0; i < n;) {
    uint8_t c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    why = "invalid UTF-8 sequence";
    if (!len) return i;
    uint32_t v = c & (0x7Fu >> len);
    for (size_t k = 1; k < len; ++k) {
      if (i + k >= n) {
        why = kIncomplete;
        return i;
      }
      if ((s[i + k] & 0xC0) != 0x80) return i;
      v = v << 6 | (s[i + k] & 0x3F);
    }
    static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < kMin[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return i;
    i += len;
  }
  return kAllValid;
}

uint32_t unitAt(const uint8_t *p, int size, bool big) {
  uint32_t v = 0;
  for (int k = 0; k < size; ++k) v |= static_cast<uint32_t>(p[big ? size - 1 - k : k]) << (8 * k);
  return v;
}

size_t checkUtf16(const uint8_t *s, size_t n, bool big, const char *&why) {
  for (size_t i = 0; i + 1 < n; i += 2) {
    uint32_t u = unitAt(s + i, 2, big);
    if (u >= 0xDC00 && u <= 0xDFFF) {
      why = "unpaired surrogate";
      return i;
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
      uint32_t lo = i + 3 < n ? unitAt(s + i + 2, 2, big) : 0;
      if (lo < 0xDC00 || lo > 0xDFFF) {
        why = i + 3 < n ? "unpaired surrogate" : kIncomplete;
        return i;
      }
      i += 2;
    }
  }
  if (n % 2) {
    why = kIncomplete;
    return n - 1;
  }
  return kAllValid;
}

size_t checkUtf32(const uint8_t *s, size_t n, bool big, const char *&why) {
  for (size_t i = 0; i + 3 < n; i += 4) {
    uint32_t v = unitAt(s + i, 4, big);
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
      why = "not a Unicode scalar value";
      return i;
    }
  }
  if (n % 4) {
    why = kIncomplete;
    return n - n % 4;
  }
  return kAllValid;
}

bool hostIsBig() {
  const uint16_t one = 1;
  return *reinterpret_cast<const uint8_t *>(&one) == 0;
}

// A multi-byte code page's characters as its attribute record has them: a
// lead byte announces its trailing bytes, each of which must be one that may
// trail. The engine passes some malformed pairs through (the Japanese
// converters), so the input is checked here, as iconv(1) does.
size_t checkMultiByte(const CodePageRecord &r, const uint8_t *s, size_t n, const char *&why) {
  for (size_t i = 0; i < n;) {
    int trail = s[i] < r.count ? r.lengths[s[i]] & 7 : 0;
    for (int k = 1; k <= trail; ++k) {
      if (i + k >= n) {
        why = kIncomplete;
        return i;
      }
      if (s[i + k] >= r.count || !r.trails[s[i + k]]) {
        why = "invalid multi-byte sequence";
        return i;
      }
    }
    i += 1 + static_cast<size_t>(trail);
  }
  return kAllValid;
}

// The Japanese code pages by their own rules: their converters to each other
// work the codes out arithmetically and pass whatever else they meet through.
// Shift-JIS: ASCII, katakana A1-DF, or a lead 81-9F/E0-EF with a trail
// 40-7E/80-FC. EUC-JP: ASCII, 8E with katakana, two bytes A1-FE; a three-byte
// 8F character has no Shift-JIS code, so no conversion of this map carries it.
size_t checkShiftJis(const uint8_t *s, size_t n, const char *&why) {
  for (size_t i = 0; i < n;) {
    uint8_t c = s[i];
    if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) {
      ++i;
      continue;
    }
    why = "invalid Shift-JIS sequence";
    if (!((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF))) return i;
    if (i + 1 >= n) {
      why = kIncomplete;
      return i;
    }
    uint8_t t = s[i + 1];
    if (t < 0x40 || t == 0x7F || t > 0xFC) return i;
    i += 2;
  }
  return kAllValid;
}

size_t checkEucJis(const uint8_t *s, size_t n, const char *&why) {
  for (size_t i = 0; i < n;) {
    uint8_t c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    why = "invalid EUC-JP sequence";
    bool kana = c == 0x8E;
    if (c == 0x8F) why = "three-byte EUC-JP character (no conversion of the map carries one)";
    if (!kana && !(c >= 0xA1 && c <= 0xFE)) return i;
    if (i + 1 >= n) {
      why = kIncomplete;
      return i;
    }
    uint8_t t = s[i + 1];
    if (kana ? t < 0xA1 || t > 0xDF : t < 0xA1 || t > 0xFE) return i;
    i += 2;
  }
  return kAllValid;
}

// What the input check knows of the source code page.
struct SourceForm {
  enum { Utf8, Utf16, Utf32, ShiftJis, EucJis, MultiByte, SingleByte } kind = SingleByte;
  bool big = false;
  const CodePageRecord *attrs = nullptr;
};

SourceForm sourceForm(const std::string &from) {
  SourceForm f;
  f.big = startsWith(from, "UTF-16BE") || startsWith(from, "UTF-32BE") ||
          (hostIsBig() && !startsWith(from, "UTF-16LE") && !startsWith(from, "UTF-32LE"));
  if (from == "UTF-8") f.kind = SourceForm::Utf8;
  else if (startsWith(from, "UTF-16") || from == "UCS2") f.kind = SourceForm::Utf16;
  else if (startsWith(from, "UTF-32")) f.kind = SourceForm::Utf32;
  else if (from == "SHIFT-JIS") f.kind = SourceForm::ShiftJis;
  else if (from == "EUCJIS") f.kind = SourceForm::EucJis;
  if (f.kind != SourceForm::SingleByte || from.size() > static_cast<size_t>(kCcNameMax)) return f;
  // A code page the map gives attributes for; without them every byte stands alone.
  ccMapEnsureLoaded();
  CodePageRecord *r = nullptr;
  if (ccMapFind(mapfile::kTypeAttributes, ccAttrHash(from.c_str()), from.c_str(), "") &&
      ccLoadAttributes(from.c_str(), &r) == 0 && r && (r->flags & mapfile::kAttrMultiByte)) {
    f.kind = SourceForm::MultiByte;
    f.attrs = r;
  }
  return f;
}

// The first invalid byte of the input, or kAllValid; an incomplete
// character at the end is reported as such (why is kIncomplete).
size_t checkInput(const SourceForm &f, const uint8_t *s, size_t n, const char *&why) {
  switch (f.kind) {
    case SourceForm::Utf8: return checkUtf8(s, n, why);
    case SourceForm::Utf16: return checkUtf16(s, n, f.big, why);
    case SourceForm::Utf32: return checkUtf32(s, n, f.big, why);
    case SourceForm::ShiftJis: return checkShiftJis(s, n, why);
    case SourceForm::EucJis: return checkEucJis(s, n, why);
    case SourceForm::MultiByte: return checkMultiByte(*f.attrs, s, n, why);
    default: return kAllValid;
  }
}

// How ccConvert counts dstSize for a handle: 16-bit units for UTF-8 to
// UTF-16 and for double-byte to UTF-16 (one per character), 32-bit units for
// UTF-8 to UTF-32, bytes otherwise.
uint32_t unitSize(Conversion *h) {
  switch (ccConversionKind(h)) {
    case 22: case 24: case 29: return 2;
    case 26: return 4;
    default: return 1;
  }
}

// The steps of a conversion: a two-step handle is run as its two handles, so
// that a replacement in the first step is not lost.
void addSteps(Conversion *h, std::vector<Conversion *> &steps) {
  if (h && ccConversionKind(h) == 7) {
    Conversion *const *pair = reinterpret_cast<Conversion *const *>(h);
    addSteps(pair[0], steps);
    addSteps(pair[1], steps);
    return;
  }
  steps.push_back(h);
}

// Up to size bytes from the file, fewer only at its end; false on a read error.
bool readChunk(std::FILE *f, uint8_t *to, size_t size, size_t *got) {
  *got = std::fread(to, 1, size, f);
  return *got == size || !std::ferror(f);
}

// Where a conversion stands: what came through and what went wrong.
struct Progress {
  bool replaced = false;
  int failed = 0;   // a ccConvert result other than ok or replaced
};

// Runs one piece of whole characters through every step into out.
void convertPiece(const std::vector<Conversion *> &steps, const uint8_t *src, size_t n,
                  std::vector<uint8_t> &mid, std::vector<uint8_t> &out, Progress *p) {
  out.assign(src, src + n);
  for (Conversion *step : steps) {
    if (out.empty() || p->failed) return;
    mid.resize(4 * out.size() + 16);
    uint32_t got = 0;
    uint32_t dstSize = static_cast<uint32_t>(mid.size() / unitSize(step));
    int16_t r = ccConvert(mid.data(), dstSize, out.data(), static_cast<uint32_t>(out.size()), step, &got);
    if (r == kCcReplaced) p->replaced = true;
    else if (r != kCcOk) p->failed = r;
    mid.resize(got);
    out.swap(mid);
  }
}

}  // namespace

int cmdConvert(int argc, char **argv) {
  std::string from, to, map;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") return usage(stdout);
    if ((a == "--from" || a == "-f") && i + 1 < argc) from = argv[++i];
    else if ((a == "--to" || a == "-t") && i + 1 < argc) to = argv[++i];
    else if (a == "--map" && i + 1 < argc) map = argv[++i];
    else {
      std::fprintf(stderr, "kvxlog convert: unexpected argument '%s'\n", a.c_str());
      return usage(stderr);
    }
  }
  if (from.empty() || to.empty()) {
    std::fprintf(stderr, "kvxlog convert: both --from and --to are needed\n");
    return usage(stderr);
  }
  if (!map.empty()) {
    std::FILE *m = std::fopen(map.c_str(), "rb");
    if (!m) {
      std::fprintf(stderr, "kvxlog convert: cannot read the conversion map '%s': %s\n", map.c_str(),
                   std::strerror(errno));
      return kExitFailed;
    }
    std::fclose(m);
#ifdef _WIN32
    _putenv_s("KVXCONV", map.c_str());
#else
    setenv("KVXCONV", map.c_str(), 1);
#endif
  }
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  // The library's own messages (a damaged map, no memory) go to stderr.
  static OsApi api;
  api = osPlatform();
  api.stdoutWrite = writeToStderr;
  osInstall(&api);

  from = upper(from);
  to = upper(to);
  Conversion *h = nullptr;
  std::vector<Conversion *> steps;
  constexpr uint32_t kQuiet = 0x2;
  if (ccOpenConversion(from.c_str(), to.c_str(), kQuiet, &h) == 0) {
    addSteps(h, steps);
  } else {
    Conversion *h1 = nullptr, *h2 = nullptr;   // through UTF-8, for pairs the map does not join
    if (ccOpenConversion(from.c_str(), "UTF-8", kQuiet, &h1) != 0 ||
        ccOpenConversion("UTF-8", to.c_str(), kQuiet, &h2) != 0) {
      std::fprintf(stderr,
                   "kvxlog convert: no conversion from %s to %s: a code page is unknown to the conversion map, "
                   "or no map was found (set KVXCONV, or name one with --map)\n",
                   from.c_str(), to.c_str());
      osInstall(nullptr);
      return kExitFailed;
    }
    addSteps(h1, steps);
    addSteps(h2, steps);
  }

  // Chunks of input with the carried bytes of a cut character in front;
  // each piece of whole characters goes through every step and out.
  SourceForm form = sourceForm(from);
  std::vector<uint8_t> in(kChunk + 8), mid, out;
  size_t carried = 0, base = 0;   // base: input offset of in[0]
  size_t bad = kAllValid;
  const char *why = "";
  Progress progress;
  bool end = false;
  while (!end && bad == kAllValid) {
    size_t got = 0;
    if (!readChunk(stdin, in.data() + carried, kChunk, &got)) {
      std::fprintf(stderr, "kvxlog convert: cannot read the input: %s\n", std::strerror(errno));
      osInstall(nullptr);
      return kExitFailed;
    }
    end = got < kChunk;
    size_t n = carried + got, whole = n;
    bad = checkInput(form, in.data(), n, why);
    if (bad != kAllValid && why == kIncomplete && !end) {   // the rest of it is in the next chunk
      whole = bad;
      bad = kAllValid;
    } else if (bad != kAllValid) {
      whole = bad;   // convert what comes before it
    }
    convertPiece(steps, in.data(), whole, mid, out, &progress);
    if ((progress.failed == kCcInvalid || progress.failed == kCcSurrogate) && whole > 0) {
      // A code page without attributes: a double-byte character cut off by
      // the end of the input, which the first step found.
      bad = base + whole - 1;
      why = kIncomplete;
      break;
    }
    if (progress.failed) {
      std::fprintf(stderr, "kvxlog convert: the conversion failed (result %d)\n", progress.failed);
      osInstall(nullptr);
      return kExitFailed;
    }
    if (!out.empty() && std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) {
      std::fprintf(stderr, "kvxlog convert: cannot write the output: %s\n", std::strerror(errno));
      osInstall(nullptr);
      return kExitFailed;
    }
    if (bad != kAllValid) bad += base;
    carried = n - whole;
    std::memmove(in.data(), in.data() + whole, carried);
    base += whole;
  }
  bool replaced = progress.replaced;
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "kvxlog convert: cannot write the output: %s\n", std::strerror(errno));
    osInstall(nullptr);
    return kExitFailed;
  }
  osInstall(nullptr);
  if (bad != kAllValid) {
    std::fprintf(stderr, "kvxlog convert: %s at byte offset %zu\n", why, bad);
    return kExitInvalid;
  }
  if (replaced) {
    std::fprintf(stderr, "kvxlog convert: some characters have no mapping in %s and were replaced\n", to.c_str());
    return kExitReplaced;
  }
  return 0;
}

}  // namespace kvx::cli
