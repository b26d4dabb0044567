// kvxlog convert --from CP --to CP: standard input to standard output through
// the conversion engine and the conversion map, like iconv(1). Exit status 0,
// 1 invalid input (with its byte offset), 2 characters without mapping were
// replaced, 3 the conversion cannot be made. Library messages go to stderr so
// they never mix with the converted bytes.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cc/cc.h"
#include "cc/cc_kinds.h"
#include "commands.h"
#include "os/os.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace kvx::cli {
namespace {

constexpr int kExitInvalid = 1, kExitReplaced = 2, kExitFailed = 3;
constexpr size_t kMaxInput = size_t{256} << 20;   // worst-case output (4x) must fit a 32-bit size
constexpr size_t kAllValid = static_cast<size_t>(-1);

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
        why = "incomplete character at the end of the input";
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
        why = i + 3 < n ? "unpaired surrogate" : "incomplete character at the end of the input";
        return i;
      }
      i += 2;
    }
  }
  if (n % 2) {
    why = "incomplete character at the end of the input";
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
    why = "incomplete character at the end of the input";
    return n - n % 4;
  }
  return kAllValid;
}

bool hostIsBig() {
  const uint16_t one = 1;
  return *reinterpret_cast<const uint8_t *>(&one) == 0;
}

// The first invalid byte of input in the named Unicode form; other code pages
// are left to the engine.
size_t checkInput(const std::string &from, const std::vector<uint8_t> &in, const char *&why) {
  bool big = startsWith(from, "UTF-16BE") || startsWith(from, "UTF-32BE") ||
             (hostIsBig() && !startsWith(from, "UTF-16LE") && !startsWith(from, "UTF-32LE"));
  if (from == "UTF-8") return checkUtf8(in.data(), in.size(), why);
  if (startsWith(from, "UTF-16") || from == "UCS2") return checkUtf16(in.data(), in.size(), big, why);
  if (startsWith(from, "UTF-32")) return checkUtf32(in.data(), in.size(), big, why);
  return kAllValid;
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

bool readAll(std::FILE *f, std::vector<uint8_t> &out) {
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
    if (out.size() + n > kMaxInput) return false;
    out.insert(out.end(), chunk, chunk + n);
  }
  return true;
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

  std::vector<uint8_t> data;
  if (!readAll(stdin, data)) {
    std::fprintf(stderr, "kvxlog convert: the input is larger than %zu bytes\n", kMaxInput);
    osInstall(nullptr);
    return kExitFailed;
  }
  const char *why = "";
  size_t bad = checkInput(from, data, why);
  if (bad != kAllValid) data.resize(bad);   // convert what comes before it

  bool replaced = false;
  int status = 0;
  for (size_t k = 0; k < steps.size(); ++k) {
    Conversion *step = steps[k];
    if (data.empty()) break;
    std::vector<uint8_t> out(4 * data.size() + 16);
    uint32_t outLen = 0;
    uint32_t dstSize = static_cast<uint32_t>(out.size()) / unitSize(step);
    int16_t r = ccConvert(out.data(), dstSize, data.data(), static_cast<uint32_t>(data.size()), step, &outLen);
    if (r == kCcReplaced) replaced = true;
    if ((r == kCcInvalid || r == kCcSurrogate) && k == 0) {
      // Unicode forms were checked above, so this is a double-byte character
      // cut off by the end of the input.
      bad = data.size() - 1;
      why = "incomplete character at the end of the input";
      status = kExitInvalid;
      break;
    }
    if (r != kCcOk && r != kCcReplaced) {
      std::fprintf(stderr, "kvxlog convert: the conversion failed (result %d)\n", r);
      osInstall(nullptr);
      return kExitFailed;
    }
    out.resize(outLen);
    data.swap(out);
  }
  if (status == 0 && !data.empty() && std::fwrite(data.data(), 1, data.size(), stdout) != data.size()) {
    std::fprintf(stderr, "kvxlog convert: cannot write the output: %s\n", std::strerror(errno));
    osInstall(nullptr);
    return kExitFailed;
  }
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
