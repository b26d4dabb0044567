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
#include "commands.h"
#include "fs/console.h"
#include "fs/env_vars.h"
#include "os/os.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace kvx::cli {
namespace {

constexpr int kExitInvalid = 1, kExitReplaced = 2, kExitFailed = 3;
constexpr size_t kChunk = size_t{256} << 10;      // input bytes converted at a time
constexpr size_t kAllValid = kCcAllValid;
constexpr const char *kIncomplete = kCcIncomplete;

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

// The library's own messages go to standard error; where standard output
// is cannot be written, they go where they would have gone from there.
int stderrTerminal() { return osTerminal(2); }
constexpr ConsoleStream kToStderr = {osStdoutType, writeToStderr, stderrTerminal};

std::string upper(std::string s) {
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The steps of a conversion: a two-step handle is run as its two handles, so
// that a replacement in the first step is not lost.
void addSteps(Conversion *h, std::vector<Conversion *> &steps) {
  Conversion *pair[2];
  if (ccIsEucAsciiPair(h) || ccConversionSteps(h, pair) == 1) {
    steps.push_back(h);
    return;
  }
  addSteps(pair[0], steps);
  addSteps(pair[1], steps);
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
    uint32_t dstSize = static_cast<uint32_t>(mid.size() / ccUnitSize(step));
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
    _putenv_s(envVarName(kEnvKvxConv), map.c_str());
#else
    setenv(envVarName(kEnvKvxConv), map.c_str(), 1);
#endif
  }
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  // The library's own messages (a damaged map, no memory) go to stderr; the
  // stream they replace (main's watch) is put back on every way out.
  const ConsoleStream *watched = fsSetConsole(&kToStderr);

  from = upper(from);
  to = upper(to);
  Conversion *h = nullptr;
  std::vector<Conversion *> steps;
    if (ccOpenConversion(from.c_str(), to.c_str(), kCcOpenQuiet, &h) == 0) {
    addSteps(h, steps);
  } else {
    Conversion *h1 = nullptr, *h2 = nullptr;   // through UTF-8, for pairs the map does not join
    if (ccOpenConversion(from.c_str(), "UTF-8", kCcOpenQuiet, &h1) != 0 ||
        ccOpenConversion("UTF-8", to.c_str(), kCcOpenQuiet, &h2) != 0) {
      std::fprintf(stderr,
                   "kvxlog convert: no conversion from %s to %s: a code page is unknown to the conversion map, "
                   "or no map was found (set KVXCONV, or name one with --map)\n",
                   from.c_str(), to.c_str());
      fsSetConsole(watched);
      return kExitFailed;
    }
    addSteps(h1, steps);
    addSteps(h2, steps);
  }

  // Chunks of input with the carried bytes of a cut character in front;
  // each piece of whole characters goes through every step and out.
  CcInputForm form = ccInputForm(from.c_str());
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
      fsSetConsole(watched);
      return kExitFailed;
    }
    end = got < kChunk;
    size_t n = carried + got, whole = n;
    bad = ccCheckInput(form, in.data(), n, &why);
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
      fsSetConsole(watched);
      return kExitFailed;
    }
    if (!out.empty() && std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) {
      std::fprintf(stderr, "kvxlog convert: cannot write the output: %s\n", std::strerror(errno));
      fsSetConsole(watched);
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
    fsSetConsole(watched);
    return kExitFailed;
  }
  fsSetConsole(watched);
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
