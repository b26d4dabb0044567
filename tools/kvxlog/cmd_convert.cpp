// kvxlog convert --from CP --to CP: standard input to standard output through
// the conversion engine and the conversion map, like iconv(1), a chunk at a
// time (memory does not grow with the input; a character cut by the end of a
// chunk is carried into the next). Exit status 0, 1 invalid input (with its
// byte offset), 2 characters without mapping were replaced, 3 the conversion
// cannot be made. Library messages go to stderr so they never mix with the
// converted bytes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cc/cc.h"
#include "commands.h"
#include "fs/console.h"
#include "fs/env_vars.h"
#include "os/os.h"
#include "txt/txt.h"

namespace kvx::cli {
namespace {

constexpr int kExitInvalid = 1, kExitReplaced = 2, kExitFailed = 3;
constexpr int kGoOn = -1;                     // parse and open: no exit status yet
constexpr size_t kChunk = size_t{256} << 10;  // input bytes converted at a time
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

int ioFailure(const char *what) {
  std::fprintf(stderr, "kvxlog convert: cannot %s: %s\n", what, std::strerror(errno));
  return kExitFailed;
}

int32_t writeToStderr(const void *b, uint32_t n) { return static_cast<int32_t>(std::fwrite(b, 1, n, stderr)); }

// The library's own messages go to standard error; where standard output
// is cannot be written, they go where they would have gone from there.
int stderrTerminal() { return osTerminal(2); }
constexpr ConsoleStream kToStderr = {osStdoutType, writeToStderr, stderrTerminal};

// While the command converts, the library's messages (a damaged map, no
// memory) go to standard error; the stream they replace (main's watch) is put
// back on every way out.
struct ConsoleOnStderr {
  const ConsoleStream *watched = fsSetConsole(&kToStderr);
  ~ConsoleOnStderr() { fsSetConsole(watched); }
  ConsoleOnStderr() = default;
  ConsoleOnStderr(const ConsoleOnStderr &) = delete;
  ConsoleOnStderr &operator=(const ConsoleOnStderr &) = delete;
};

std::string upperName(const char *name) {
  std::string s(std::strlen(name), '\0');
  txtCopyUpper(s.data(), name, static_cast<int>(s.size()));
  return s;
}

struct ConvertArgs {
  std::string from, to, map;  // the code page names upper-cased
};

// The command line into args; kGoOn, or the exit status of help or a mistake.
int parseArgs(int argc, char **argv, ConvertArgs *args) {
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") return usage(stdout);
    if ((a == "--from" || a == "-f") && i + 1 < argc) args->from = upperName(argv[++i]);
    else if ((a == "--to" || a == "-t") && i + 1 < argc) args->to = upperName(argv[++i]);
    else if (a == "--map" && i + 1 < argc) args->map = argv[++i];
    else {
      std::fprintf(stderr, "kvxlog convert: unexpected argument '%s'\n", a.c_str());
      return usage(stderr);
    }
  }
  if (args->from.empty() || args->to.empty()) {
    std::fprintf(stderr, "kvxlog convert: both --from and --to are needed\n");
    return usage(stderr);
  }
  return kGoOn;
}

// A map named on the command line stands in for KVXCONV once it can be read.
int useMap(const std::string &map) {
  if (map.empty()) return kGoOn;
  std::FILE *m = std::fopen(map.c_str(), "rb");
  if (!m) {
    std::fprintf(stderr, "kvxlog convert: cannot read the conversion map '%s': %s\n", map.c_str(),
                 std::strerror(errno));
    return kExitFailed;
  }
  std::fclose(m);
  osSetEnv(envVarName(kEnvKvxConv), map.c_str());
  return kGoOn;
}

// Up to size bytes from the file, fewer only at its end; false on a read error.
bool readChunk(std::FILE *f, uint8_t *to, size_t size, size_t *got) {
  *got = std::fread(to, 1, size, f);
  return *got == size || !std::ferror(f);
}

// Where a conversion stands: what came through and what went wrong.
struct Progress {
  bool replaced = false;
  int failed = 0;          // a ccConvert result other than ok or replaced
  size_t bad = kAllValid;  // input offset of the first byte that starts no character
  const char *why = "";    // what is wrong there
};

// Runs one piece of whole characters through every step into out.
void convertPiece(const CcSteps &steps, const uint8_t *src, size_t n, std::vector<uint8_t> &mid,
                  std::vector<uint8_t> &out, Progress *p) {
  out.assign(src, src + n);
  for (int i = 0; i < steps.count; ++i) {
    Conversion *step = steps.step[i];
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

// The bytes of in[0, n) that hold whole characters; a character the end of
// the chunk cuts waits for the next one unless this is the last (end).
size_t wholeCharacters(const CcInputForm &form, const uint8_t *in, size_t n, bool end, Progress *p) {
  p->bad = ccCheckInput(form, in, n, &p->why);
  if (p->bad == kAllValid) return n;
  size_t whole = p->bad;  // convert what comes before it
  if (p->why == kIncomplete && !end) p->bad = kAllValid;
  return whole;
}

// Standard input to standard output in chunks, the carried bytes of a cut
// character in front of each; each piece of whole characters goes through
// every step and out. kGoOn with *p when the input is through or stops at a
// bad byte, else the exit status of the failure.
int streamSteps(const CcSteps &steps, const CcInputForm &form, Progress *p) {
  std::vector<uint8_t> in(kChunk + 8), mid, out;
  size_t carried = 0, base = 0;  // base: input offset of in[0]
  for (bool end = false; !end && p->bad == kAllValid;) {
    size_t got = 0;
    if (!readChunk(stdin, in.data() + carried, kChunk, &got)) return ioFailure("read the input");
    end = got < kChunk;
    size_t n = carried + got, whole = wholeCharacters(form, in.data(), n, end, p);
    convertPiece(steps, in.data(), whole, mid, out, p);
    if ((p->failed == kCcInvalid || p->failed == kCcSurrogate) && whole > 0) {
      // A code page without attributes: a double-byte character cut off by
      // the end of the input, which the first step found.
      p->bad = base + whole - 1;
      p->why = kIncomplete;
      return kGoOn;
    }
    if (p->failed) {
      std::fprintf(stderr, "kvxlog convert: the conversion failed (result %d)\n", p->failed);
      return kExitFailed;
    }
    if (!out.empty() && std::fwrite(out.data(), 1, out.size(), stdout) != out.size())
      return ioFailure("write the output");
    if (p->bad != kAllValid) p->bad += base;
    carried = n - whole;
    std::memmove(in.data(), in.data() + whole, carried);
    base += whole;
  }
  return kGoOn;
}

}  // namespace

int cmdConvert(int argc, char **argv) {
  ConvertArgs args;
  if (int rc = parseArgs(argc, argv, &args); rc != kGoOn) return rc;
  if (int rc = useMap(args.map); rc != kGoOn) return rc;
  osBinaryStdio();
  ConsoleOnStderr console;
  CcSteps steps;
  if (ccOpenSteps(args.from.c_str(), args.to.c_str(), kCcOpenQuiet, &steps) != 0) {
    std::fprintf(stderr,
                 "kvxlog convert: no conversion from %s to %s: a code page is unknown to the conversion map, "
                 "or no map was found (set KVXCONV, or name one with --map)\n",
                 args.from.c_str(), args.to.c_str());
    return kExitFailed;
  }
  Progress progress;
  if (int rc = streamSteps(steps, ccInputForm(args.from.c_str()), &progress); rc != kGoOn) return rc;
  if (std::fflush(stdout) != 0) return ioFailure("write the output");
  if (progress.bad != kAllValid) {
    std::fprintf(stderr, "kvxlog convert: %s at byte offset %zu\n", progress.why, progress.bad);
    return kExitInvalid;
  }
  if (progress.replaced) {
    std::fprintf(stderr, "kvxlog convert: some characters have no mapping in %s and were replaced\n", args.to.c_str());
    return kExitReplaced;
  }
  return 0;
}

}  // namespace kvx::cli
