// kvxlog say: a literal-format message from the command line, output through
// msgd; and the typing of command-line arguments by the directives they fill,
// which kvxlog msg shares. A bad argument is refused before anything is output.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "kvxlog.h"

namespace kvx::cli {
namespace {

enum class Kind { None, Text, Number, Wide };

// What the directive letter takes from the argument list.
Kind kindOf(char d) {
  if (std::strchr("CFNs", d)) return Kind::Text;
  if (std::strchr("DilbdtcnXxpKk", d)) return Kind::Number;
  if (d == 'J' || d == 'j') return Kind::Wide;
  return Kind::None;
}

bool parseNumber(const char *text, bool wide, unsigned long long *value) {
  errno = 0;
  char *end = nullptr;
  if (*text == '-') {
    long long v = std::strtoll(text, &end, 0);
    *value = static_cast<unsigned long long>(v);
  } else {
    *value = std::strtoull(text, &end, 0);
  }
  if (errno || !end || end == text || *end) return false;
  if (!wide && *value > 0xFFFFFFFFull && *text != '-') return false;
  return true;
}

bool push(ArgWords *out, uintptr_t w) {
  if (out->count >= 32) return false;
  out->words[out->count++] = w;
  return true;
}

}  // namespace

bool argWordsFor(const char *format, int argc, char **argv, ArgWords *out, char *error, size_t errorSize) {
  *out = ArgWords{};
  int used = 0;
  const char *f = format;
  while (*f && *f != '\n') {
    if (*f++ != '%') continue;
    char d = *f;
    if (!d) break;
    ++f;
    if (d == '%') continue;
    Kind k = kindOf(d);
    if (d == 'W' && *f >= '0' && *f <= '9') ++f;
    if (k == Kind::None && !std::strchr("BEGgLMOTWr", d)) continue;  // not a directive: no note
    if (*f == '<') {
      while (*f && *f != '>') ++f;
      if (*f) ++f;
    }
    if (k == Kind::None) continue;
    if (used >= argc) {
      std::snprintf(error, errorSize, "missing an argument for %%%c", d);
      return false;
    }
    const char *arg = argv[used++];
    bool ok = true;
    if (k == Kind::Text) {
      ok = push(out, reinterpret_cast<uintptr_t>(arg));
    } else {
      unsigned long long v = 0;
      if (!parseNumber(arg, k == Kind::Wide, &v)) {
        std::snprintf(error, errorSize, "%%%c needs a number, not '%s'", d, arg);
        return false;
      }
#if UINTPTR_MAX == 0xFFFFFFFF
      if (k == Kind::Wide) ok = push(out, static_cast<uintptr_t>(v)) && push(out, static_cast<uintptr_t>(v >> 32));
      else ok = push(out, static_cast<uintptr_t>(v));
#else
      ok = push(out, static_cast<uintptr_t>(v));
#endif
    }
    if (!ok) {
      std::snprintf(error, errorSize, "too many arguments (at most 32 words)");
      return false;
    }
  }
  if (used < argc) {
    std::snprintf(error, errorSize, "argument '%s' fills no directive", argv[used]);
    return false;
  }
  return true;
}

int cmdSay(int argc, char **argv) {
  if (argc < 1 || !std::strcmp(argv[0], "--help")) {
    std::printf("usage: kvxlog say FORMAT [ARG...]\n"
                "Formats FORMAT with the library's directives and outputs it as one line.\n"
                "  %%s %%C %%F %%N  text          %%i %%D %%l  32-bit number    %%d %%b %%t  16-bit number\n"
                "  %%x %%X  hexadecimal         %%p  pointer              %%J %%j  64-bit unsigned/signed\n"
                "  %%c  character code        %%n  file number          %%K %%k  expanded by the display\n"
                "  %%B console and log  %%L log  %%W warning  %%G %%g error  %%M no line end  %%T tab  %%r newline\n"
                "Exit status: 0 output, 1 dropped, 2 bad arguments.\n");
    return argc < 1 ? 2 : 0;
  }
  ArgWords words;
  char error[160];
  if (!argWordsFor(argv[0], argc - 1, argv + 1, &words, error, sizeof error)) {
    std::fprintf(stderr, "kvxlog say: %s\n", error);
    return 2;
  }
  int r = applyWords([&](auto... w) { return msgd(argv[0], w...); }, words);
  return r == 0 ? 0 : 1;
}

}  // namespace kvx::cli
