// kvxlog msg: output a catalog message by number. Each argument is typed by
// the directive of the message's raw catalog text that it fills (text for %s,
// a 32-bit number for %i, two words for %J ...), so the library receives what
// a C caller would pass. Never passes a word a directive did not ask for.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalog/catalog.h"
#include "commands.h"
#include "kvxlog.h"

namespace kvx::cli {
namespace {

constexpr int kMaxWords = 32;

enum class Kind { None, Text, Word, Double };

Kind kindOf(char d) {
  if (std::strchr("CFNs", d)) return Kind::Text;
  if (std::strchr("DilXxbdtcnpKk", d)) return Kind::Word;
  if (d == 'J' || d == 'j') return Kind::Double;
  return Kind::None;
}

bool known(char d) { return std::strchr("BCDEFGJKLMNOTWXbcdgijklnprstx", d) != nullptr; }

bool number(const char *s, long long *v) {
  char *end = nullptr;
  errno = 0;
  *v = std::strtoll(s, &end, 0);
  if (errno == 0 && end != s && !*end) return true;
  unsigned long long u = std::strtoull(s, &end, 0);   // above the signed range: the bits
  if (errno == 0 && end != s && !*end) { *v = static_cast<long long>(u); return true; }
  return false;
}

// Walk the raw text's directives and turn each argument into the words it
// takes. Returns the count of arguments used, or -1 after an error message.
int typeArgs(const char *raw, int argc, char **argv, uintptr_t *words, int *count) {
  int used = 0;
  for (const char *p = raw; *p; ++p) {
    if (*p != '%' || !p[1]) continue;
    char d = *++p;
    if (d == '%') continue;
    if (d == 'W' && p[1] >= '0' && p[1] <= '9') ++p;
    Kind k = kindOf(d);
    if (known(d) && p[1] == '<')
      while (p[1] && p[1] != '>') ++p;
    if (k == Kind::None) continue;
    const char *arg = used < argc ? argv[used] : nullptr;
    if (arg) ++used;
    if (*count + 2 > kMaxWords) break;
    if (k == Kind::Text) { words[(*count)++] = reinterpret_cast<uintptr_t>(arg); continue; }
    long long v = 0;
    if (arg && !number(arg, &v)) {
      std::fprintf(stderr, "kvxlog msg: argument %d ('%s') is not a number, as %%%c needs\n", used, arg, d);
      return -1;
    }
    auto bits = static_cast<unsigned long long>(v);
    words[(*count)++] = static_cast<uintptr_t>(static_cast<uint32_t>(bits));
    if (k == Kind::Double) words[(*count)++] = static_cast<uintptr_t>(static_cast<uint32_t>(bits >> 32));
  }
  return used;
}

}  // namespace

int cmdMsg(int argc, char **argv) {
  if (argc < 1 || !std::strcmp(argv[0], "--help") || !std::strcmp(argv[0], "-h")) {
    std::fputs("usage: kvxlog msg NUMBER [ARG...]\n"
               "Outputs catalog message NUMBER with the arguments, each typed by the directive it fills\n"
               "(%s text; %i %d %x %p %c %n numbers; %J %j 64-bit numbers). The catalog is found through\n"
               "KVXMSGS, else the file kvxmsgs.\n",
               argc < 1 ? stderr : stdout);
    return argc < 1 ? 2 : 0;
  }
  long long n = 0;
  if (!number(argv[0], &n) || n < INT32_MIN || n > INT32_MAX) {
    std::fprintf(stderr, "kvxlog msg: '%s' is not a message number\n", argv[0]);
    return 2;
  }
  int number32 = static_cast<int>(n);
  char raw[kCatAssembly + 1];
  uintptr_t w[kMaxWords] = {};
  int count = 0;
  if (catRawText(number32, raw, sizeof raw) == 0) {
    int used = typeArgs(raw, argc - 1, argv + 1, w, &count);
    if (used < 0) return 2;
    if (used < argc - 1) std::fprintf(stderr, "kvxlog msg: message %d takes %d argument(s); the rest are ignored\n",
                                      number32, used);
  }
  int r = msgn(number32, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13],
               w[14], w[15], w[16], w[17], w[18], w[19], w[20], w[21], w[22], w[23], w[24], w[25], w[26], w[27],
               w[28], w[29], w[30], w[31]);
  msgClose();
  return r == 0 ? 0 : 1;
}

}  // namespace kvx::cli
